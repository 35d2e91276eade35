#pragma once

#include "Models/AppUpdateManifest.h"
#include "Models/AppVersion.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <sys/types.h>

class QNetworkAccessManager;
class QNetworkReply;
class UserDefaults;

// The self-updater: the running version, a check the user starts and a silent background check
// at most once every 12 hours, the confirmation of a newer release, then its download (with its
// progress in the status line), verification and installation.
//
// A release is installed only when, checked against the public key this copy trusts, the
// archive has the feed's size and SHA-256, the archive's Ed25519 signature holds, the signed
// release statement names that version, size and digest, the version is newer than the running
// one, and the unpacked tree names that same version. A release refused for what it is (not for
// a fault on the way) is remembered and not offered again; its archive is removed.
//
// The feed is "update-feed.json" on the update server, a JSON document (see AppUpdateManifest).
// Its address and the trusted key are build settings that the user defaults "appUpdater.feedURL"
// and "appUpdater.publicKey" (Base64) may replace. The feed and the release are fetched over
// https; plain http is accepted only from this machine's own loopback addresses.
//
// Main thread only.
class AppUpdater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString runningVersion READ runningVersion NOTIFY runningVersionChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY isCheckingForUpdatesChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isUpdateAvailable READ isUpdateAvailable NOTIFY isUpdateAvailableChanged)
    Q_PROPERTY(std::optional<QString> pendingUpdateVersion READ pendingUpdateVersion NOTIFY pendingUpdateVersionChanged)
    Q_PROPERTY(std::optional<QString> installFailureMessage READ installFailureMessage NOTIFY installFailureMessageChanged)
    Q_PROPERTY(std::optional<QString> availableUpdateVersion READ availableUpdateVersion NOTIFY availableUpdateVersionChanged)

public:
    static inline const QString lastBackgroundCheckKey = QStringLiteral("appUpdater.lastBackgroundCheck");
    static inline const QString feedURLKey = QStringLiteral("appUpdater.feedURL");
    static inline const QString publicKeyKey = QStringLiteral("appUpdater.publicKey");
    // The last release refused for what it is: {"version", "sha256", "reason"}.
    static inline const QString refusedReleaseKey = QStringLiteral("appUpdater.refusedRelease");
    // A background check reaches the feed at most once in this many seconds.
    static constexpr qint64 backgroundCheckInterval = 43200;
    // The feed request gives up after this long.
    static constexpr int feedTimeoutMilliseconds = 60000;

    // No feed URL: the one in the user defaults, else the built-in feed. No session: a network
    // access manager of the updater's own.
    explicit AppUpdater(const std::optional<QUrl>& feedURL = std::nullopt, QNetworkAccessManager* session = nullptr,
                        QObject* parent = nullptr);
    ~AppUpdater() override;

    QUrl feedURL() const { return m_feedURL; }
    AppVersion version() const { return m_version; }
    QString runningVersion() const { return m_version.shortVersion; }
    bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    bool isUpdateAvailable() const { return m_isUpdateAvailable; }
    std::optional<QString> pendingUpdateVersion() const { return m_pendingUpdateVersion; }
    std::optional<QString> installFailureMessage() const { return m_installFailureMessage; }
    std::optional<QString> availableUpdateVersion() const { return m_availableUpdateVersion; }

    // Publishes the running version and whether a check may start; the first call in a process
    // also reads the result of the last installation.
    void refreshState();
    // A check the user asked for; ignored while one runs.
    void checkForUpdates();
    // Starts a silent check when the last one is at least 12 hours old (a stored date in the
    // future does not block) and records `now` as its time before anything is sent; otherwise,
    // while a user check runs, and always while a test runner drives the process, nothing.
    void checkForUpdatesInBackgroundIfDue(const QDateTime& now, UserDefaults& defaults);
    // Declines the release waiting for confirmation.
    void cancelUpdate();
    // Downloads, verifies and installs the release waiting for confirmation.
    void proceedWithUpdate();

    // How the application is asked to quit once the installer waits for it (the quit guard).
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }
    // Starts the installer's switch-over (UpdateInstaller::startSwitchOver unless replaced).
    using SwitchOver = std::function<bool(pid_t, const QString& root, const QString& version, QString* error)>;
    void setSwitchOver(SwitchOver switchOver) { m_switchOver = std::move(switchOver); }
    // The running executable, as the installer sees it (tests point it elsewhere).
    void setExecutablePath(const QString& path) { m_executablePath = path; }
    // The key release signatures are checked against (32 bytes); replaces the configured one.
    void setPublicKey(const QByteArray& key) { m_publicKey = key; }

    // The built-in feed: the build's update server with the path "/update-feed.json".
    static QUrl builtInFeedURL();
    // https, or http to a loopback address.
    static bool isAllowedURL(const QUrl& url);
    // Whether a feed is configured at all: not empty and not a placeholder under ".invalid".
    static bool isFeedSetUp(const QUrl& url);

    // A test runner drives the process ("XCTestConfigurationFilePath" or
    // "XCTestSessionIdentifier" in the environment).
    static bool isUnderTestRunner();

Q_SIGNALS:
    void runningVersionChanged();
    void isCheckingForUpdatesChanged();
    void canCheckForUpdatesChanged();
    void statusMessageChanged();
    void isUpdateAvailableChanged();
    void pendingUpdateVersionChanged();
    void installFailureMessageChanged();
    void availableUpdateVersionChanged();

private:
    using ManifestHandler = std::function<void(const std::optional<AppUpdateManifest>&, const QString& error)>;

    void performUpdateCheck();
    void fetchManifest(ManifestHandler handler);
    void performDownloadAndInstall(const AppUpdateManifest& manifest);
    void downloadFinished(const AppUpdateManifest& manifest, QNetworkReply* reply, const QString& partPath, bool oversize);
    void verified(const AppUpdateManifest& manifest, const QString& partPath, const QString& sha256, bool signatureValid);
    void showProgress(const AppUpdateManifest& manifest, qint64 received, quint64 generation);
    void install(const AppUpdateManifest& manifest, const QString& archive);
    // Ends the download with `text`, removing the file at `path` when one is named.
    void failDownload(const QString& text, const QString& path = {});
    // Like failDownload, for a release refused for what it is: it is remembered so that no later
    // check offers it again.
    void refuse(const AppUpdateManifest& manifest, const QString& reason, const QString& path);
    // Why `manifest`'s release was refused before, if it was.
    std::optional<QString> refusalOf(const AppUpdateManifest& manifest) const;
    void readInstallResultIfNeeded();

    void setChecking(bool checking);
    void setCanCheck(bool canCheck);
    void setStatusMessage(const std::optional<QString>& message);
    void setAvailableUpdateVersion(const std::optional<QString>& version);
    void setPending(const std::optional<AppUpdateManifest>& manifest);

    QUrl m_feedURL;
    QPointer<QNetworkAccessManager> m_session;
    QByteArray m_publicKey;
    QString m_executablePath;
    std::function<void()> m_terminate;
    SwitchOver m_switchOver;
    AppVersion m_version;
    bool m_isCheckingForUpdates = false;
    bool m_canCheckForUpdates = true;
    std::optional<QString> m_statusMessage;
    bool m_isUpdateAvailable = false;
    std::optional<QString> m_pendingUpdateVersion;
    std::optional<QString> m_installFailureMessage;
    std::optional<QString> m_availableUpdateVersion;
    std::optional<AppUpdateManifest> m_pendingManifest;
    bool m_hasConsumedInstallResult = false;
    // Increases with every download, so a late result of an earlier one is dropped.
    quint64 m_downloadGeneration = 0;
    // The status text the running download wrote last; a different one came from elsewhere.
    std::optional<QString> m_progressText;
};
