#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;
class SSHHostDirectory;

// The content of the Connect to Host sheet: a destination ("user@host", a configured alias) to
// connect a new session to. It calls onConnect with the ssh command to type and the name to
// show, or onCancel; it does not close itself.
//
// This is the sheet's outline: a destination field with Connect and Cancel; the list of known
// hosts with its search comes with the host list.
class ConnectToHostView final : public QDialog {
    Q_OBJECT

public:
    explicit ConnectToHostView(SSHHostDirectory* directory, QWidget* parent = nullptr);
    ~ConnectToHostView() override;

    std::function<void(const QString& launchCommand, const QString& displayName)> onConnect;
    std::function<void()> onCancel;

    QLineEdit* destinationField() const { return m_destination; }

    // "ssh " and the quoted destination; absent for a blank destination or one that starts
    // with "-" (it would be read as an option).
    static std::optional<QString> launchCommand(const QString& destination);

protected:
    void reject() override;

private:
    QPointer<SSHHostDirectory> m_directory;
    QLineEdit* m_destination;
    QPushButton* m_connectButton;
};
