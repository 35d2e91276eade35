#pragma once

#include <QPointer>
#include <QWidget>

class CustomShortcutStore;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ShortcutRecorderField;

// The lower half of the Shortcuts tab: the custom shortcuts, each with its command, its chord
// and a delete button ("No custom shortcuts yet." when there are none), and the form that adds
// one from a name, a command and an optional chord. "Add Shortcut" is enabled while the name
// and the command both hold more than blanks; the store's refusal shows in red until the next
// successful add or "Clear".
class CustomShortcutsEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit CustomShortcutsEditorView(CustomShortcutStore* store, QWidget* parent = nullptr);
    ~CustomShortcutsEditorView() override;

    bool canAddShortcut() const;
    void addShortcut();
    void clearForm();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* commandField() const { return m_command; }
    ShortcutRecorderField* recorder() const { return m_recorder; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* addButton() const { return m_add; }
    QWidget* list() const { return m_list; }

private:
    void rebuildList();
    void updateAddButton();

    QPointer<CustomShortcutStore> m_store;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLineEdit* m_name;
    QLineEdit* m_command;
    ShortcutRecorderField* m_recorder;
    QLabel* m_error;
    QPushButton* m_clear;
    QPushButton* m_add;
};
