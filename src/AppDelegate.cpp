#include "AppDelegate.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

AppDelegate::AppDelegate(SessionQuitGuard* guard, QObject* parent)
    : QObject(parent)
    , m_guard(guard ? guard : &SessionQuitGuard::shared())
{
    runAlert = [](QMessageBox& alert) { alert.exec(); };
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::isUnderTestRunner()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath") || qEnvironmentVariableIsSet("XCTestSessionIdentifier");
}

std::unique_ptr<QMessageBox> AppDelegate::makeQuitAlert(const SessionQuitGuard::Confirmation& confirmation, QWidget* parent)
{
    auto alert = std::make_unique<QMessageBox>(parent);
    alert->setObjectName(QStringLiteral("quit-confirmation-alert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(confirmation.title);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(confirmation.title);
    alert->setInformativeText(confirmation.message);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* quit = alert->addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("quit-confirmation-quit-button"));
    quit->setAutoDefault(false);
    cancel->setObjectName(QStringLiteral("quit-confirmation-cancel-button"));
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    return alert;
}

bool AppDelegate::alertConfirmsQuit(const QMessageBox& alert)
{
    const QAbstractButton* clicked = alert.clickedButton();
    return clicked && alert.buttonRole(const_cast<QAbstractButton*>(clicked)) == QMessageBox::DestructiveRole;
}

bool AppDelegate::applicationShouldTerminate(QWidget* parent)
{
    if (isUnderTestRunner())
        return true;
    const std::optional<SessionQuitGuard::Confirmation> confirmation = m_guard->confirmationForQuit();
    if (!confirmation)
        return true;
    if (parent) {
        QWidget* window = parent->window();
        window->show();
        window->raise();
        window->activateWindow();
    }
    const std::unique_ptr<QMessageBox> alert = makeQuitAlert(*confirmation, parent);
    runAlert(*alert);
    return alertConfirmsQuit(*alert);
}
