#pragma once

#include <QPointer>
#include <QToolButton>

class DictationService;

// The toolbar's microphone: starts dictation, or stops it while recording, when it also shows
// three level bars beside a filled microphone. Its help names the dictation hotkey when one is
// recorded. Disabled while no session is selected.
class DictationButtonView final : public QToolButton {
    Q_OBJECT

public:
    explicit DictationButtonView(DictationService* dictation, QWidget* parent = nullptr);
    ~DictationButtonView() override;

    void setDisabledWhenNoSession(bool disabled);

    // "Stop dictation", "Start dictation (Ctrl+Alt+D)" or "Start dictation".
    static QString help(const DictationService& dictation);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<DictationService> m_dictation;
    bool m_showsBars = false;
};
