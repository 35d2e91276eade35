#include "Views/Terminal/TerminalFindBarView.h"

#include "Platform/KeyChords.h"
#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeSymbolButton.h"
#include "Views/Chrome/ChromeSymbolView.h"
#include "Views/Terminal/TerminalFindController.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int fieldWidth = 170;

} // namespace

TerminalFindBarView::TerminalFindBarView(TerminalFindController* controller, std::function<void()> onClose, QWidget* parent)
    : GlassPanelView(Shape::capsule, 0, false, parent)
    , m_controller(controller)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("terminal-find-bar"));
    setAccessibleName(tr("Find in scrollback"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(6);

    const int symbolSide = ChromeFont::system(11).pixelSize() + 2;
    auto* magnifier = new ChromeSymbolView(ChromeSymbol::Name::magnifyingGlass, &ChromePalette::secondaryText, symbolSide, this);
    layout->addWidget(magnifier);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("terminal-find-field"));
    m_field->setAccessibleName(tr("Find in scrollback"));
    m_field->setPlaceholderText(tr("Find in scrollback"));
    m_field->setFrame(false);
    m_field->setFixedWidth(fieldWidth);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_status = new ChromeLabel(ChromeFont::system(11, QFont::Normal, true), &ChromePalette::secondaryText, 1, this);
    m_status->setObjectName(QStringLiteral("terminal-find-status"));
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_status);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedHeight(14);
    layout->addWidget(m_divider);

    m_caseToggle = new QToolButton(this);
    m_caseToggle->setObjectName(QStringLiteral("terminal-find-case-toggle"));
    m_caseToggle->setText(QStringLiteral("Aa"));
    m_caseToggle->setCheckable(true);
    m_caseToggle->setAutoRaise(true);
    m_caseToggle->setToolTip(tr("Match case"));
    m_caseToggle->setAccessibleName(tr("Match case"));
    layout->addWidget(m_caseToggle);

    const int buttonSide = ChromeFont::system(11).pixelSize() + 9;
    m_previous = new ChromeSymbolButton(ChromeSymbol::Name::chevronUp, buttonSide, this);
    m_previous->setObjectName(QStringLiteral("terminal-find-previous-button"));
    m_previous->setToolTip(tr("Previous match (Shift+Return)"));
    m_previous->setAccessibleName(tr("Previous match"));
    layout->addWidget(m_previous);

    m_next = new ChromeSymbolButton(ChromeSymbol::Name::chevronDown, buttonSide, this);
    m_next->setObjectName(QStringLiteral("terminal-find-next-button"));
    m_next->setToolTip(tr("Next match (Return)"));
    m_next->setAccessibleName(tr("Next match"));
    layout->addWidget(m_next);

    m_close = new ChromeSymbolButton(ChromeSymbol::Name::xmark, buttonSide, this);
    m_close->setObjectName(QStringLiteral("terminal-find-close-button"));
    m_close->setToolTip(tr("Close (Esc)"));
    m_close->setAccessibleName(tr("Close"));
    layout->addWidget(m_close);

    applyChrome();
    ChromePaletteWatcher::whenChanged(this, [this] { applyChrome(); });

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setQuery(text);
    });
    connect(m_caseToggle, &QToolButton::toggled, this, [this](bool checked) {
        if (m_controller)
            m_controller->setCaseSensitive(checked);
    });
    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->findPrevious();
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_controller)
            m_controller->findNext();
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    if (controller) {
        for (auto signal : {&TerminalFindController::queryChanged, &TerminalFindController::isCaseSensitiveChanged,
                            &TerminalFindController::matchCountChanged, &TerminalFindController::statusTextChanged})
            connect(controller, signal, this, &TerminalFindBarView::followController);
    }
    followController();
}

TerminalFindBarView::~TerminalFindBarView() = default;

void TerminalFindBarView::applyChrome()
{
    m_field->setFont(ChromeFont::system(12));
    m_status->setFont(ChromeFont::system(11, QFont::Normal, true));
    m_caseToggle->setFont(ChromeFont::system(11, QFont::DemiBold));
    // The field is drawn on the panel, without a box of its own.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, ChromePalette::current().tertiaryText());
    m_field->setPalette(palette);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::WindowText, ChromePalette::current().separator());
    m_divider->setPalette(dividerPalette);
}

void TerminalFindBarView::followController()
{
    if (!m_controller)
        return;
    if (m_field->text() != m_controller->query())
        m_field->setText(m_controller->query());
    if (m_caseToggle->isChecked() != m_controller->isCaseSensitive()) {
        const QSignalBlocker blocker(m_caseToggle);
        m_caseToggle->setChecked(m_controller->isCaseSensitive());
    }
    const QString status = m_controller->statusText();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    const bool navigable = m_controller->matchCount() >= 1;
    m_previous->setEnabled(navigable);
    m_next->setEnabled(navigable);
}

void TerminalFindBarView::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void TerminalFindBarView::showEvent(QShowEvent* event)
{
    GlassPanelView::showEvent(event);
    focusField();
}

void TerminalFindBarView::changeEvent(QEvent* event)
{
    GlassPanelView::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange)
        applyChrome();
}

bool TerminalFindBarView::handleFieldKey(const QKeyEvent& event, bool perform)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    enum class Action { none, next, previous, close } action = Action::none;
    if (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        action = Action::close;
    } else if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        if (modifiers == Qt::NoModifier)
            action = Action::next;
        else if (modifiers == Qt::ShiftModifier)
            action = Action::previous;
    } else if (KeyChords::matches(KeyChords::Command::FindNext, event.keyCombination())) {
        action = Action::next;
    } else if (KeyChords::matches(KeyChords::Command::FindPrevious, event.keyCombination())) {
        action = Action::previous;
    }
    if (action == Action::none)
        return false;
    if (!perform)
        return true;
    switch (action) {
    case Action::next:
        if (m_controller)
            m_controller->findNext();
        break;
    case Action::previous:
        if (m_controller)
            m_controller->findPrevious();
        break;
    case Action::close:
        if (m_onClose)
            m_onClose();
        break;
    case Action::none:
        break;
    }
    return true;
}

bool TerminalFindBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && m_field->hasFocus()) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The window's shortcuts must not take the bar's keys while its field is focused.
            if (handleFieldKey(*static_cast<QKeyEvent*>(event), false)) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            if (handleFieldKey(*static_cast<QKeyEvent*>(event), true))
                return true;
        }
    }
    return GlassPanelView::eventFilter(watched, event);
}

void TerminalFindBarView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_onClose)
            m_onClose();
        event->accept();
        return;
    }
    GlassPanelView::keyPressEvent(event);
}
