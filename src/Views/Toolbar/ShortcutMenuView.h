#pragma once

#include "Models/CustomShortcut.h"
#include "Models/ShortcutAction.h"
#include "Views/Chrome/ChromeMenuButton.h"

#include <QList>

#include <functional>

class QMenu;

// The toolbar's "Shortcuts" menu: the built-in terminal shortcuts and, after a divider, the
// user's custom shortcuts. Choosing one calls onSelect with its action.
class ShortcutMenuView final : public ChromeMenuButton {
    Q_OBJECT

public:
    explicit ShortcutMenuView(QWidget* parent = nullptr);
    ~ShortcutMenuView() override;

    std::function<void(const ShortcutAction& action)> onSelect;

    void setCustomShortcuts(const QList<CustomShortcut>& shortcuts);
    QMenu* shortcutMenu() const { return m_menu; }

private:
    void rebuild();

    QMenu* m_menu;
    QList<CustomShortcut> m_customShortcuts;
};
