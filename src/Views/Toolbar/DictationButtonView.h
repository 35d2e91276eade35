#pragma once

#include <QPointer>
#include <QToolButton>

class DictationService;

// The toolbar's microphone: starts dictation, or stops it while recording. Its help names the
// dictation hotkey when one is recorded. Disabled while no session is selected.
class DictationButtonView final : public QToolButton {
    Q_OBJECT

public:
    explicit DictationButtonView(DictationService* dictation, QWidget* parent = nullptr);
    ~DictationButtonView() override;

    void setDisabledWhenNoSession(bool disabled);

    // "Stop dictation", "Start dictation (Ctrl+Alt+D)" or "Start dictation".
    static QString help(const DictationService& dictation);

private:
    void refresh();

    QPointer<DictationService> m_dictation;
};
