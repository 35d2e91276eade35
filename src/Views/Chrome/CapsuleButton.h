#pragma once

#include <QAbstractButton>
#include <QMargins>

// A borderless button with a short semibold text on a filled capsule ("Pin", "Re-authorize
// Folder", "Enable File Browser"), in the chrome's subtle fill, darker while pressed.
class CapsuleButton final : public QAbstractButton {
    Q_OBJECT

public:
    CapsuleButton(const QString& text, qreal pixelSize, QMargins padding, QWidget* parent = nullptr);
    ~CapsuleButton() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins m_padding;
};
