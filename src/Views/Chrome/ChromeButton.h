#pragma once

#include <QPushButton>

// A push button of the window chrome. `bordered` is the desktop style's ordinary button;
// `prominent` is filled with the accent colour (ChromePalette::accent()) with text in the
// palette's highlighted-text colour, for the action a banner leads to. `small` uses the caption
// font for secondary controls. Colours follow palette changes.
class ChromeButton final : public QPushButton {
    Q_OBJECT

public:
    enum class Prominence { bordered, prominent };
    enum class ControlSize { regular, small };

    ChromeButton(const QString& title, Prominence prominence, ControlSize size = ControlSize::regular,
                 QWidget* parent = nullptr);
    ~ChromeButton() override;

    Prominence prominence() const { return m_prominence; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyChrome();

    Prominence m_prominence;
    ControlSize m_size;
    bool m_applying = false;
};
