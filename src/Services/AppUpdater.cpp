#include "Services/AppUpdater.h"

#include "Platform/UserDefaults.h"

#include <QCoreApplication>

AppUpdater::AppUpdater(const std::optional<QUrl>& feedURL, QObject* parent)
    : QObject(parent)
    , m_feedURL(feedURL.value_or(QUrl()))
{
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::refreshState()
{
    const QString version = QCoreApplication::applicationVersion();
    if (m_runningVersion != version) {
        m_runningVersion = version;
        Q_EMIT runningVersionChanged();
    }
    if (m_canCheckForUpdates != !m_isCheckingForUpdates) {
        m_canCheckForUpdates = !m_isCheckingForUpdates;
        Q_EMIT canCheckForUpdatesChanged();
    }
}

void AppUpdater::checkForUpdates() { }

bool AppUpdater::isUnderTestRunner()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath") || qEnvironmentVariableIsSet("XCTestSessionIdentifier");
}

void AppUpdater::checkForUpdatesInBackgroundIfDue(const QDateTime& now, UserDefaults& defaults)
{
    if (m_isCheckingForUpdates || isUnderTestRunner())
        return;
    if (const auto last = defaults.dateValue(lastBackgroundCheckKey); last && *last <= now && last->secsTo(now) < backgroundCheckInterval)
        return;
    defaults.setDate(lastBackgroundCheckKey, now);
}
