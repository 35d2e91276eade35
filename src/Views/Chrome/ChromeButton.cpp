#include "Views/Chrome/ChromeButton.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"

#include <QApplication>
#include <QEvent>

ChromeButton::ChromeButton(const QString& title, Prominence prominence, ControlSize size, QWidget* parent)
    : QPushButton(title, parent)
    , m_prominence(prominence)
    , m_size(size)
{
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyChrome();
    ChromePaletteWatcher::whenChanged(this, [this] { applyChrome(); });
}

ChromeButton::~ChromeButton() = default;

void ChromeButton::applyChrome()
{
    m_applying = true;
    setFont(m_size == ControlSize::small ? ChromeFont::style(ChromeFont::TextStyle::caption)
                                         : ChromeFont::style(ChromeFont::TextStyle::body));
    QPalette palette = QApplication::palette(this);
    if (m_prominence == Prominence::prominent) {
        const QColor accent = ChromePalette::current().accent();
        const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Button, accent);
            palette.setColor(group, QPalette::ButtonText, text);
        }
    }
    setPalette(palette);
    m_applying = false;
}

void ChromeButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (m_applying)
        return;
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
        applyChrome();
        break;
    default:
        break;
    }
}
