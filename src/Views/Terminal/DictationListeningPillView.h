#pragma once

#include <QPointer>
#include <QWidget>

class DictationService;

// The capsule at the bottom of the terminal while dictation records: a listening label beside
// a microphone. (Its input-level bars come with the dictation engine.)
class DictationListeningPillView final : public QWidget {
    Q_OBJECT

public:
    explicit DictationListeningPillView(DictationService* dictation, QWidget* parent = nullptr);
    ~DictationListeningPillView() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<DictationService> m_dictation;
};
