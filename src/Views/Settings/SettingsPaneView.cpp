#include "Views/Settings/SettingsPaneView.h"

#include "App/AppState.h"
#include "Platform/UserDefaults.h"
#include "Services/AppUpdater.h"
#include "Views/Settings/UpdateConfirmationPopover.h"
#include "Views/Settings/UpdatesSettingsTab.h"

#include <QVBoxLayout>

SettingsPaneView::SettingsPaneView(AppState* appState, AppUpdater* appUpdater, QWidget* parent, UserDefaults* defaults)
    : QWidget(parent)
    , m_appState(appState)
    , m_appUpdater(appUpdater)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
    , m_updates(new UpdatesSettingsTab(appUpdater, this))
{
    setObjectName(QStringLiteral("settings-pane"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_updates);
    resize(480, 360);
}

SettingsPaneView::~SettingsPaneView() = default;

QString SettingsPaneView::selectedTab() const
{
    return m_defaults->stringValue(selectedTabDefaultsKey).value_or(QString());
}

void SettingsPaneView::refresh()
{
    if (m_appUpdater)
        m_appUpdater->refreshState();
}
