#pragma once

#include <QWidget>

class Clock;
class CustomShortcutStore;
class CustomShortcutsEditorView;
class ToolbarShortcutsEditorView;

// The Shortcuts tab of the settings window: the toolbar slots above, the custom shortcuts
// below, both working on the application's one shortcut store.
class ShortcutsSettingsTab final : public QWidget {
    Q_OBJECT

public:
    ShortcutsSettingsTab(CustomShortcutStore* store, Clock* clock, QWidget* parent = nullptr);
    ~ShortcutsSettingsTab() override;

    ToolbarShortcutsEditorView* toolbarEditor() const { return m_toolbar; }
    CustomShortcutsEditorView* customEditor() const { return m_custom; }

private:
    ToolbarShortcutsEditorView* m_toolbar;
    CustomShortcutsEditorView* m_custom;
};
