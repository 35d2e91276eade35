#include "Views/Settings/ShortcutRecorderField.h"

#include "Views/Chrome/ChromePalette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

bool movesFocus(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier;
}

bool clears(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Escape || event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
}

} // namespace

ShortcutRecorderField::ShortcutRecorderField(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcut-recorder"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The main window's focus keeper leaves the keyboard with this field.
    setProperty("quilloraTakesKeyboard", true);
    setAccessibleName(placeholder);
}

ShortcutRecorderField::~ShortcutRecorderField() = default;

void ShortcutRecorderField::setChord(const std::optional<ShortcutChord>& chord)
{
    if (m_chord == chord)
        return;
    m_chord = chord;
    setAccessibleName(displayedText());
    update();
}

QString ShortcutRecorderField::displayedText() const
{
    return m_chord ? m_chord->displayTitle() : placeholder;
}

QSize ShortcutRecorderField::sizeHint() const
{
    return {160, 28};
}

bool ShortcutRecorderField::event(QEvent* event)
{
    // While the field has the keyboard, the application's chords are recorded, not run.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!movesFocus(*key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (clears(*event)) {
        setChord(std::nullopt);
        Q_EMIT chordRecorded(std::nullopt);
        return;
    }
    const std::optional<ShortcutChord> recorded = ShortcutChord::fromKeyPress(event->keyCombination());
    if (!recorded)
        return;
    setChord(recorded);
    Q_EMIT chordRecorded(recorded);
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ShortcutRecorderField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void ShortcutRecorderField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ShortcutRecorderField::paintEvent(QPaintEvent*)
{
    const ChromePalette& colours = ChromePalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 10, 10);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(hasFocus() ? colours.accent() : colours.separator(), 1));
    painter.drawPath(path);

    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(colours.secondaryText());
    const QRect text = rect().adjusted(12, 0, -12, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(displayedText(), Qt::ElideRight, text.width()));
}
