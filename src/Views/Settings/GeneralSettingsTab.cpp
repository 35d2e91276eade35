#include "Views/Settings/GeneralSettingsTab.h"

#include "App/AppState.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStore.h"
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

GeneralSettingsTab::GeneralSettingsTab(AppState* appState, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_autoRename(new QCheckBox(QStringLiteral("Auto-rename sessions based on commands"), this))
    , m_speed(new QComboBox(this))
{
    setObjectName(QStringLiteral("settings-general-tab"));
    auto* layout = new QVBoxLayout(this);

    QFormLayout* sessions = nullptr;
    QGroupBox* sessionsGroup = SettingsForm::section(QStringLiteral("Sessions"), this, &sessions);
    layout->addWidget(sessionsGroup);
    m_autoRename->setObjectName(QStringLiteral("settings-auto-rename"));
    sessions->addRow(m_autoRename);
    sessions->addRow(SettingsForm::caption(
        QStringLiteral("Quillora renames each session to summarize the recent commands you typed (e.g. \"Testing "
                       "test_auth\", \"Syncing repo\"). All processing happens on this computer — nothing is sent "
                       "to a server."),
        sessionsGroup));
    sessions->addRow(SettingsForm::caption(
        QStringLiteral("Double-click a sidebar session name to lock a custom title. Use the session's right-click menu "
                       "to \"Smart Rename Now\" or \"Lock Name\"."),
        sessionsGroup));

    if (m_appState && m_appState->folderAccess().isEnabled()) {
        QFormLayout* folders = nullptr;
        m_folders = SettingsForm::section(QStringLiteral("Folder Access"), this, &folders);
        auto* rows = new QWidget(m_folders);
        m_folderRows = new QVBoxLayout(rows);
        m_folderRows->setContentsMargins(0, 0, 0, 0);
        folders->addRow(rows);
        auto* grant = new QPushButton(QStringLiteral("Grant Folder Access…"), m_folders);
        grant->setObjectName(QStringLiteral("settings-grant-folder-access"));
        connect(grant, &QPushButton::clicked, this, [this] {
            if (m_appState)
                m_appState->folderAccess().requestAccess();
        });
        folders->addRow(grant);
        folders->addRow(SettingsForm::caption(
            QStringLiteral("When Quillora runs sandboxed, its shell runs inside the sandbox. Grant your home folder to "
                           "load your shell configuration and SSH keys. Granted folders are readable and writable. "
                           "Programs outside the system itself cannot be run. Changes apply to new sessions and "
                           "restarted shells."),
            m_folders));
        layout->addWidget(m_folders);
        connect(&m_appState->folderAccess(), &SandboxFolderAccess::grantedFoldersChanged, this,
                &GeneralSettingsTab::rebuildFolders);
        rebuildFolders();
    }

    QFormLayout* activity = nullptr;
    layout->addWidget(SettingsForm::section(QStringLiteral("Activity Monitoring"), this, &activity));
    m_speed->setObjectName(QStringLiteral("settings-update-speed"));
    m_speed->addItem(QStringLiteral("Fast (0.5s)"), static_cast<int>(UpdateSpeed::fast));
    m_speed->addItem(QStringLiteral("Normal (1.0s)"), static_cast<int>(UpdateSpeed::normal));
    m_speed->addItem(QStringLiteral("Slow (2.0s)"), static_cast<int>(UpdateSpeed::slow));
    m_speed->addItem(QStringLiteral("Slowest (5.0s)"), static_cast<int>(UpdateSpeed::slowest));
    activity->addRow(QStringLiteral("Update Speed"), m_speed);
    layout->addStretch(1);

    if (m_appState) {
        connect(m_autoRename, &QCheckBox::toggled, this, [this](bool on) {
            if (m_appState)
                m_appState->sessionStore().setAutoRenameEnabled(on);
        });
        connect(m_speed, &QComboBox::activated, this, [this] {
            if (m_appState)
                m_appState->setSamplingSpeed(static_cast<UpdateSpeed>(m_speed->currentData().toInt()));
        });
        connect(&m_appState->sessionStore(), &SessionStore::autoRenameEnabledChanged, this, &GeneralSettingsTab::sync);
        connect(m_appState, &AppState::samplingSpeedChanged, this, &GeneralSettingsTab::sync);
    }
    sync();
}

GeneralSettingsTab::~GeneralSettingsTab() = default;

void GeneralSettingsTab::sync()
{
    if (!m_appState)
        return;
    {
        const QSignalBlocker blocker(m_autoRename);
        m_autoRename->setChecked(m_appState->sessionStore().autoRenameEnabled());
    }
    const QSignalBlocker blocker(m_speed);
    m_speed->setCurrentIndex(m_speed->findData(static_cast<int>(m_appState->samplingSpeed())));
}

void GeneralSettingsTab::rebuildFolders()
{
    while (QLayoutItem* item = m_folderRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QStringList folders = m_appState->folderAccess().grantedFolders();
    if (folders.isEmpty()) {
        m_folderRows->addWidget(SettingsForm::caption(
            QStringLiteral("No folders granted. The terminal can only use its own container."), m_folders));
        return;
    }
    for (const QString& folder : folders) {
        auto* row = new QWidget(m_folders);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* path = new QLabel(row);
        path->setTextFormat(Qt::PlainText);
        path->setText(path->fontMetrics().elidedText(folder, Qt::ElideMiddle, 380));
        path->setToolTip(folder);
        layout->addWidget(path, 1);
        auto* remove = new QPushButton(QStringLiteral("Remove"), row);
        connect(remove, &QPushButton::clicked, this, [this, folder] {
            if (m_appState)
                m_appState->folderAccess().revokeAccess(folder);
        });
        layout->addWidget(remove);
        m_folderRows->addWidget(row);
    }
}
