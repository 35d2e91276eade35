#pragma once

#include <QPointer>
#include <QWidget>

class ChromeLabel;
class DictationService;
class QLabel;

// A short message that the main window shows under the toolbar's microphone when a dictation
// the user asked for (with the button or the hotkey) did not start, or ended by itself: "No
// microphone is connected to this computer.", "Speech recognition stopped: …". It shows each
// problem the dictation service reports (DictationService::problemReported), in the warning
// colour after a warning triangle, and stays until the user clicks it, a dictation starts
// recording, dictation is switched off, or the service clears its message.
class DictationNoticeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumWidth = 360;

    explicit DictationNoticeView(DictationService* dictation, QWidget* parent = nullptr);
    ~DictationNoticeView() override;

    QString message() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // It appeared or went away; the owner places it again.
    void shownChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void present(const QString& message);
    void dismiss();

    QPointer<DictationService> m_dictation;
    QLabel* m_icon;
    ChromeLabel* m_text;
};
