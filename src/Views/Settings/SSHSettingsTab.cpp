#include "Views/Settings/SSHSettingsTab.h"

#include "Platform/KeyChords.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString relaunchTitle(SSHRelaunchBehavior behavior)
{
    switch (behavior) {
    case SSHRelaunchBehavior::Offer: return QStringLiteral("Offer to Reconnect");
    case SSHRelaunchBehavior::Reconnect: return QStringLiteral("Reconnect Automatically");
    case SSHRelaunchBehavior::Nothing: return QStringLiteral("Do Nothing");
    }
    return {};
}

void setChecked(QCheckBox* box, bool on)
{
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

} // namespace

SSHSettingsTab::SSHSettingsTab(SessionStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_preferences(store ? store->sshPreferences() : nullptr)
    , m_integration(new QCheckBox(QStringLiteral("Set up the file browser on remote hosts"), this))
    , m_disabledHosts(nullptr)
    , m_disabledHostsBox(nullptr)
    , m_reconnect(new QCheckBox(QStringLiteral("Offer to reconnect when a connection drops"), this))
    , m_unresponsive(new QCheckBox(QStringLiteral("Warn when a connection stops responding"), this))
    , m_relaunch(new QComboBox(this))
    , m_showHosts(new QCheckBox(QStringLiteral("Show hosts in the sidebar"), this))
    , m_clearRecents(new QPushButton(QStringLiteral("Clear Recent Hosts"), this))
{
    setObjectName(QStringLiteral("settings-ssh-tab"));
    auto* layout = new QVBoxLayout(this);

    QFormLayout* browser = nullptr;
    QGroupBox* browserGroup = SettingsForm::section(QStringLiteral("File Browser"), this, &browser);
    layout->addWidget(browserGroup);
    m_integration->setObjectName(QStringLiteral("ssh-integration-toggle"));
    browser->addRow(m_integration);
    browser->addRow(SettingsForm::caption(
        QStringLiteral("When a connection reaches its first empty prompt, Quillora types one short line that loads its "
                       "helpers into that shell's memory. Nothing is written to the server, and it ends with the "
                       "connection. After that it only types when you use the file browser, and only while the prompt "
                       "is empty, so it never lands in a half-typed command or a running program. Works with bash and "
                       "zsh."),
        browserGroup));
    m_disabledHostsBox = new QWidget(browserGroup);
    m_disabledHosts = new QVBoxLayout(m_disabledHostsBox);
    m_disabledHosts->setContentsMargins(0, 0, 0, 0);
    browser->addRow(m_disabledHostsBox);

    QFormLayout* connections = nullptr;
    QGroupBox* connectionsGroup = SettingsForm::section(QStringLiteral("Connections"), this, &connections);
    layout->addWidget(connectionsGroup);
    m_reconnect->setObjectName(QStringLiteral("settings-ssh-reconnect"));
    connections->addRow(m_reconnect);
    m_unresponsive->setObjectName(QStringLiteral("settings-ssh-unresponsive"));
    connections->addRow(m_unresponsive);
    m_relaunch->setObjectName(QStringLiteral("settings-ssh-relaunch"));
    for (SSHRelaunchBehavior behavior : SSHRelaunchBehaviors::all())
        m_relaunch->addItem(relaunchTitle(behavior), SSHRelaunchBehaviors::rawValue(behavior));
    connections->addRow(QStringLiteral("Sessions connected at quit"), m_relaunch);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral("Reconnect runs the same command again, so gcloud compute ssh, jump hosts and your own aliases "
                       "come back exactly as you typed them."),
        this));

    QFormLayout* hosts = nullptr;
    QGroupBox* hostsGroup = SettingsForm::section(QStringLiteral("Hosts"), this, &hosts);
    layout->addWidget(hostsGroup);
    m_showHosts->setObjectName(QStringLiteral("settings-ssh-show-hosts"));
    hosts->addRow(m_showHosts);
    m_clearRecents->setObjectName(QStringLiteral("settings-ssh-clear-recents"));
    hosts->addRow(m_clearRecents);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral("Hosts are the connections you have opened plus the aliases in ~/.ssh/config. Connect to one "
                       "with %1.")
            .arg(KeyChords::text(KeyChords::Command::ConnectToHost)),
        this));
    layout->addStretch(1);

    if (m_preferences) {
        connect(m_integration, &QCheckBox::toggled, m_preferences, &SSHPreferences::setShellIntegrationEnabled);
        connect(m_reconnect, &QCheckBox::toggled, m_preferences, &SSHPreferences::setOffersReconnect);
        connect(m_unresponsive, &QCheckBox::toggled, m_preferences, &SSHPreferences::setWarnsWhenUnresponsive);
        connect(m_showHosts, &QCheckBox::toggled, m_preferences, &SSHPreferences::setShowsHostsInSidebar);
        connect(m_relaunch, &QComboBox::activated, this, [this] {
            if (const auto behavior = SSHRelaunchBehaviors::fromRawValue(m_relaunch->currentData().toString()))
                m_preferences->setRelaunchBehavior(*behavior);
        });
        connect(m_preferences, &SSHPreferences::shellIntegrationEnabledChanged, this, &SSHSettingsTab::sync);
        connect(m_preferences, &SSHPreferences::offersReconnectChanged, this, &SSHSettingsTab::sync);
        connect(m_preferences, &SSHPreferences::warnsWhenUnresponsiveChanged, this, &SSHSettingsTab::sync);
        connect(m_preferences, &SSHPreferences::showsHostsInSidebarChanged, this, &SSHSettingsTab::sync);
        connect(m_preferences, &SSHPreferences::relaunchBehaviorChanged, this, &SSHSettingsTab::sync);
        connect(m_preferences, &SSHPreferences::integrationDisabledHostsChanged, this, &SSHSettingsTab::rebuildDisabledHosts);
    }
    if (m_store && m_store->hostDirectory()) {
        SSHHostDirectory* directory = m_store->hostDirectory();
        connect(m_clearRecents, &QPushButton::clicked, directory, &SSHHostDirectory::clearRecents);
        connect(directory, &SSHHostDirectory::recentsChanged, this, &SSHSettingsTab::sync);
    }
    sync();
    rebuildDisabledHosts();
}

SSHSettingsTab::~SSHSettingsTab() = default;

void SSHSettingsTab::sync()
{
    if (m_preferences) {
        setChecked(m_integration, m_preferences->shellIntegrationEnabled());
        setChecked(m_reconnect, m_preferences->offersReconnect());
        setChecked(m_unresponsive, m_preferences->warnsWhenUnresponsive());
        setChecked(m_showHosts, m_preferences->showsHostsInSidebar());
        const QSignalBlocker blocker(m_relaunch);
        m_relaunch->setCurrentIndex(m_relaunch->findData(SSHRelaunchBehaviors::rawValue(m_preferences->relaunchBehavior())));
    }
    const SSHHostDirectory* directory = m_store ? m_store->hostDirectory() : nullptr;
    m_clearRecents->setEnabled(directory && !directory->recents().isEmpty());
}

void SSHSettingsTab::rebuildDisabledHosts()
{
    while (QLayoutItem* item = m_disabledHosts->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QStringList hosts = m_preferences ? m_preferences->integrationDisabledHosts() : QStringList();
    m_disabledHostsBox->setVisible(!hosts.isEmpty());
    for (const QString& host : hosts) {
        auto* row = new QWidget(m_disabledHostsBox);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(ChromeLabel::displayedText(host), row);
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name, 1);
        auto* on = new QPushButton(QStringLiteral("Turn Back On"), row);
        on->setObjectName(QStringLiteral("settings-ssh-turn-back-on"));
        connect(on, &QPushButton::clicked, this, [this, host] {
            if (m_preferences)
                m_preferences->setIntegration(true, host);
        });
        layout->addWidget(on);
        m_disabledHosts->addWidget(row);
    }
}
