#pragma once

#include "Views/Chrome/ChromeAnimation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class AccessibilityPreferences;
class ChromeEntranceEffect;
class ChromeTransition;

// Inserts and removes a view with a chrome animation: it fades in while moving in from an edge,
// and out the same way before it is hidden; under Reduce Motion with the reduced animation.
// The view is shown at once when presented and hidden only when its exit has run, so a layout
// that places it should follow shownChanged(). A view whose window is not on screen changes at
// once, without animating. The view starts as presented when it is not hidden; a child view
// that should start absent is hidden first.
//
//     m_presentation = new ChromePresentation(banner, Qt::BottomEdge, ChromeMotion::standard(), this);
//     m_presentation->setPresented(session->exitStatus().has_value());
class ChromePresentation final : public QObject {
    Q_OBJECT

public:
    // `accessibility` decides Reduce Motion (the shared preferences when null).
    ChromePresentation(QWidget* target, Qt::Edge edge, const ChromeAnimation& animation, QObject* parent = nullptr,
                       AccessibilityPreferences* accessibility = nullptr);
    ~ChromePresentation() override;

    // Whether the view should be there; it may still be on its way out.
    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    bool isAnimating() const;
    // Ends a running animation at once.
    void finish();

    static constexpr qreal travel = 12;

Q_SIGNALS:
    // The view was shown or hidden.
    void shownChanged(bool shown);

private:
    void animate(qreal from, qreal to);
    void settle();

    QPointer<QWidget> m_target;
    Qt::Edge m_edge;
    ChromeTransition* m_transition;
    QPointer<ChromeEntranceEffect> m_effect;
    bool m_presented = false;
    qreal m_from = 0;
    qreal m_to = 0;
};
