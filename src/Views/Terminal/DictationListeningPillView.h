#pragma once

#include <QPointer>
#include <QWidget>

class DictationService;

// The capsule at the bottom of the terminal while dictation records: a microphone, eight level
// bars, "Listening…" and how to stop.
class DictationListeningPillView final : public QWidget {
    Q_OBJECT

public:
    explicit DictationListeningPillView(DictationService* dictation, QWidget* parent = nullptr);
    ~DictationListeningPillView() override;

    // "Click the mic to stop", or the hotkey followed by " to stop".
    static QString stopHint(const DictationService& dictation);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QFont titleFont() const;
    QFont hintFont() const;

    QPointer<DictationService> m_dictation;
};
