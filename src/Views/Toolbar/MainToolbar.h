#pragma once

#include "Models/CustomShortcut.h"
#include "Models/PinnedShortcut.h"

#include <QList>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <optional>

class CustomShortcutStore;
class DictationButtonView;
class DictationService;
class QLabel;
class QToolButton;
class SessionStore;
class ShortcutMenuView;

// The toolbar above the terminal: the button that hides and shows the sidebar and the window's
// subtitle (where the selected session is) on the leading side; on the trailing side one button per pinned shortcut, the "Shortcuts" menu and,
// while dictation is switched on, the microphone. Everything it sends goes to the selected
// session; with none selected its controls are disabled.
class MainToolbar final : public QToolBar {
    Q_OBJECT

public:
    MainToolbar(SessionStore* store, CustomShortcutStore* shortcutStore, DictationService* dictation,
                QWidget* parent = nullptr);
    ~MainToolbar() override;

    void setSubtitle(const std::optional<QString>& subtitle);

    // The sidebar button: its help says what a click does ("Hide Sidebar" or "Show Sidebar",
    // with the chord).
    std::function<void()> onToggleSidebar;
    void setSidebarVisible(bool visible);
    QToolButton* sidebarButton() const { return m_sidebarButton; }
    std::optional<QString> subtitle() const { return m_subtitle; }

    QList<QToolButton*> pinnedButtons() const { return m_pinnedButtons; }
    ShortcutMenuView* shortcutMenu() const { return m_shortcutMenu; }
    // Absent while dictation is switched off.
    DictationButtonView* dictationButton() const { return m_dictationButton; }

    // A pinned button's help: its title, then its key label in parentheses when it has one.
    static QString pinnedHelp(const PinnedShortcut& pinned, const QList<CustomShortcut>& shortcuts);

private:
    void rebuild();
    void syncEnabled();

    QPointer<SessionStore> m_store;
    QPointer<CustomShortcutStore> m_shortcutStore;
    QPointer<DictationService> m_dictation;
    std::optional<QString> m_subtitle;
    QLabel* m_subtitleLabel;
    QToolButton* m_sidebarButton;
    QAction* m_trailingStart = nullptr;
    QList<QAction*> m_trailingActions;
    QList<QToolButton*> m_pinnedButtons;
    ShortcutMenuView* m_shortcutMenu = nullptr;
    DictationButtonView* m_dictationButton = nullptr;
};
