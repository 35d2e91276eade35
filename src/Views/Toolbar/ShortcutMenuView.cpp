#include "Views/Toolbar/ShortcutMenuView.h"

#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeText.h"
#include "Views/Chrome/ChromeTint.h"

#include <QMenu>

namespace {

QString menuTitle(const ShortcutAction& action)
{
    // "Interrupt (Ctrl+C)", "Home Directory (cd ~)", "Deploy (Ctrl+Alt+J)", or the name alone.
    QString title = ChromeLabel::displayedText(action.title);
    if (!action.symbol.isEmpty())
        title += QStringLiteral(" (") + ChromeLabel::displayedText(action.symbol) + QLatin1Char(')');
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

ShortcutMenuView::ShortcutMenuView(QWidget* parent)
    : ChromeMenuButton(parent)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("toolbar-shortcuts-menu"));
    setText(QStringLiteral("Shortcuts"));
    setToolTip(QStringLiteral("Terminal shortcuts"));
    ChromeTint::setIcon(this, ChromeSymbol::Name::command, &ChromePalette::primaryText, 16);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setMenu(m_menu);
    rebuild();
}

ShortcutMenuView::~ShortcutMenuView() = default;

void ShortcutMenuView::setCustomShortcuts(const QList<CustomShortcut>& shortcuts)
{
    if (m_customShortcuts == shortcuts)
        return;
    m_customShortcuts = shortcuts;
    rebuild();
}

void ShortcutMenuView::rebuild()
{
    m_menu->clear();
    const auto add = [this](const ShortcutAction& action) {
        m_menu->addAction(menuTitle(action), this, [this, action] {
            if (onSelect)
                onSelect(action);
        });
    };
    for (const ShortcutAction& action : ShortcutAction::builtins())
        add(action);
    if (m_customShortcuts.isEmpty())
        return;
    m_menu->addSeparator();
    for (const CustomShortcut& shortcut : m_customShortcuts)
        add(ShortcutAction::fromCustomShortcut(shortcut));
}
