#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;

// The self-updater as the main window, the menu and the sidebar use it: a check the user
// starts, a silent background check at most once every 12 hours, and the newer version found.
//
// This is the updater's outline: it keeps the published state and the background-check
// schedule under "appUpdater.lastBackgroundCheck", and reaches no feed until the self-updater
// fills it in, so no check ever finds a version.
//
// Main thread only.
class AppUpdater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString runningVersion READ runningVersion NOTIFY runningVersionChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY isCheckingForUpdatesChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(std::optional<QString> availableUpdateVersion READ availableUpdateVersion NOTIFY availableUpdateVersionChanged)

public:
    static inline const QString lastBackgroundCheckKey = QStringLiteral("appUpdater.lastBackgroundCheck");
    // A background check reaches the feed at most once in this many seconds.
    static constexpr qint64 backgroundCheckInterval = 43200;

    // No feed URL: the built-in update feed.
    explicit AppUpdater(const std::optional<QUrl>& feedURL = std::nullopt, QObject* parent = nullptr);
    ~AppUpdater() override;

    QUrl feedURL() const { return m_feedURL; }
    QString runningVersion() const { return m_runningVersion; }
    bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    std::optional<QString> availableUpdateVersion() const { return m_availableUpdateVersion; }

    // Publishes the running version and whether a check may start.
    void refreshState();
    // A check the user asked for; ignored while one runs.
    void checkForUpdates();
    // Starts a silent check when the last one is at least 12 hours old (a stored date in the
    // future does not block) and records `now` as its time; otherwise, and always while a test
    // runner drives the process, nothing.
    void checkForUpdatesInBackgroundIfDue(const QDateTime& now, UserDefaults& defaults);

    // A test runner drives the process ("XCTestConfigurationFilePath" or
    // "XCTestSessionIdentifier" in the environment).
    static bool isUnderTestRunner();

Q_SIGNALS:
    void runningVersionChanged();
    void isCheckingForUpdatesChanged();
    void canCheckForUpdatesChanged();
    void availableUpdateVersionChanged();

private:
    QUrl m_feedURL;
    QString m_runningVersion;
    bool m_isCheckingForUpdates = false;
    bool m_canCheckForUpdates = true;
    std::optional<QString> m_availableUpdateVersion;
};
