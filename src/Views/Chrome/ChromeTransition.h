#pragma once

#include "Views/Chrome/ChromeAnimation.h"

#include <QObject>

class AccessibilityPreferences;
class QVariantAnimation;

// Animates a view from one state to the next with a chrome animation, or with
// ChromeMotion::reduced() while Reduce Motion is on: the Qt form of "animate changes of this
// value with this animation".
//
// The view keeps the state it showed and the state it now wants; start() runs the eased
// progress from 0 to 1 and the view draws the mix of the two at progress(), repainting on
// progressChanged(). A spring may carry progress a little past 1 before it settles on 1.
//
//     m_transition = new ChromeTransition(ChromeMotion::hover(), this);
//     connect(m_transition, &ChromeTransition::progressChanged, this, qOverload<>(&QWidget::update));
//     ...
//     m_from = shownState(); m_to = newState; m_transition->start();
class ChromeTransition final : public QObject {
    Q_OBJECT

public:
    // `accessibility` decides Reduce Motion (the shared preferences when null); it must
    // outlive the transition.
    explicit ChromeTransition(const ChromeAnimation& animation, QObject* parent = nullptr,
                              AccessibilityPreferences* accessibility = nullptr);
    ~ChromeTransition() override;

    const ChromeAnimation& animation() const { return m_animation; }
    void setAnimation(const ChromeAnimation& animation) { m_animation = animation; }

    // What start() will run: animation(), or the reduced animation under Reduce Motion.
    ChromeAnimation effectiveAnimation() const;

    // Runs the progress from 0 towards 1, restarting a running transition.
    void start();
    // Jumps to the end (progress 1), as for a view that is not shown.
    void finish();

    double progress() const { return m_progress; }
    bool isRunning() const;

Q_SIGNALS:
    void progressChanged(double progress);
    void finished();

private:
    void setProgress(double progress);

    ChromeAnimation m_animation;
    AccessibilityPreferences* m_accessibility;
    QVariantAnimation* m_runner;
    double m_progress = 1;
};
