#pragma once

#include "Services/Remote/SSHHostEntry.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class SSHHostDirectory;

// The Connect to Host sheet: a query field over the host directory's entries (recent
// connections and ssh configuration aliases) that match it. One entry is selected (the first
// match after each keystroke; Up and Down move it and stop at the ends); Return or Connect
// connects it, or, when nothing matches, runs the typed text as a launch command ("alpha"
// becomes "ssh alpha"). Escape cancels. It calls onConnect(command, name) or onCancel, once per
// Return, and does not close itself.
class ConnectToHostView final : public QDialog {
    Q_OBJECT

public:
    explicit ConnectToHostView(SSHHostDirectory* directory, QWidget* parent = nullptr);
    ~ConnectToHostView() override;

    std::function<void(const QString& launchCommand, const QString& displayName)> onConnect;
    std::function<void()> onCancel;

    QLineEdit* queryField() const { return m_query; }
    QListWidget* list() const { return m_list; }
    QPushButton* connectButton() const { return m_connectButton; }
    QLabel* emptyMessage() const { return m_emptyTitle; }

    // The entries that match the query, in order.
    QList<SSHHostEntry> filteredEntries() const;
    // The selected entry; absent when nothing is selected or the query hides it.
    std::optional<SSHHostEntry> selectedEntry() const;
    std::optional<QString> selection() const { return m_selection; }

    // Return: connects the selected entry, or the typed text's command; nothing for a blank query.
    void connectSelectionOrInput();
    // Moves the selection by one (1 down, -1 up), clamped at the ends.
    void moveSelection(int by);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void queryChanged();
    void refresh();
    void selectFirst();
    void setSelection(const std::optional<QString>& selection);
    void connectEntry(const SSHHostEntry& entry);
    void finish(const QString& command, const QString& name);

    QPointer<SSHHostDirectory> m_directory;
    std::optional<QString> m_selection;
    QLineEdit* m_query;
    QStackedWidget* m_content;
    QListWidget* m_list;
    QLabel* m_emptyTitle;
    QPushButton* m_connectButton;
    bool m_refreshing = false;
    // Set once a connection was handed over: a key press that reaches both the field and the
    // dialog's buttons must not connect twice.
    bool m_finished = false;
};
