#include "Services/AppUpdater.h"

#include "Platform/AppPaths.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"
#include "Services/UpdateInstaller.h"
#include "Services/UpdateVerifier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <memory>
#include <thread>
#include <unistd.h>

#ifndef QUILLORA_UPDATE_FEED_URL
#define QUILLORA_UPDATE_FEED_URL "https://updates.quillora.invalid/update-feed.json"
#endif
#ifndef QUILLORA_UPDATE_PUBLIC_KEY
#define QUILLORA_UPDATE_PUBLIC_KEY ""
#endif

namespace {

const QString kUpToDate = QStringLiteral("Quillora is up to date.");

QString statusText(int status, const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(status) + QLatin1Char('.');
}

std::optional<int> httpStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

const QString kNotSigned = QStringLiteral("The update is not signed.");
const QString kBadSignature = QStringLiteral("The update's signature is not valid; it was not installed.");

QByteArray configuredPublicKey()
{
    const QString text = UserDefaults::standard().stringValue(AppUpdater::publicKeyKey).value_or(QStringLiteral(QUILLORA_UPDATE_PUBLIC_KEY));
    return QByteArray::fromBase64(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
}

QByteArray signatureBytes(const std::optional<QString>& base64)
{
    return QByteArray::fromBase64(base64.value_or(QString()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
}

// What a refused release is remembered by: everything the decision to install it rested on, so
// that a corrected entry in the feed (another archive, a new signature) is offered again.
QString fingerprint(const AppUpdateManifest& manifest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(UpdateVerifier::releaseStatement(manifest.version, manifest.fileSize, manifest.sha256));
    hash.addData("\n" + manifest.signature.value_or(QString()).toUtf8());
    hash.addData("\n" + manifest.releaseSignature.value_or(QString()).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// "Downloading Quillora 1.1..." and, once bytes arrive, how many of how many and the percentage.
QString downloadingText(const QString& version, qint64 received, qint64 total)
{
    const QString text = QStringLiteral("Downloading Quillora %1...").arg(version);
    if (received <= 0 || total <= 0)
        return text;
    const QLocale locale = QLocale::c();
    return text + QStringLiteral(" %1 of %2 (%3%)")
                      .arg(locale.formattedDataSize(received, 1, QLocale::DataSizeSIFormat),
                           locale.formattedDataSize(total, 1, QLocale::DataSizeSIFormat))
                      .arg(received * 100 / total);
}

} // namespace

AppUpdater::AppUpdater(const std::optional<QUrl>& feedURL, QNetworkAccessManager* session, QObject* parent)
    : QObject(parent)
    , m_session(session ? session : new QNetworkAccessManager(this))
    , m_publicKey(configuredPublicKey())
    , m_executablePath(QCoreApplication::applicationFilePath())
    , m_version(AppVersion::current())
{
    if (feedURL) {
        m_feedURL = *feedURL;
    } else if (const auto stored = UserDefaults::standard().stringValue(feedURLKey); stored && !stored->isEmpty()) {
        m_feedURL = QUrl(*stored);
    } else {
        m_feedURL = builtInFeedURL();
    }
    m_terminate = [] { QCoreApplication::quit(); };
    m_switchOver = &UpdateInstaller::startSwitchOver;
    refreshState();
}

AppUpdater::~AppUpdater() = default;

QUrl AppUpdater::builtInFeedURL()
{
    static const QUrl url = [] {
        const QString text = QStringLiteral(QUILLORA_UPDATE_FEED_URL);
        if (text.isEmpty())
            return QUrl();
        const QUrl parsed(text, QUrl::StrictMode);
        if (!parsed.isValid())
            qFatal("The built-in update feed URL is malformed");
        return parsed;
    }();
    return url;
}

bool AppUpdater::isAllowedURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool AppUpdater::isFeedSetUp(const QUrl& url)
{
    // Names under ".invalid" never resolve (RFC 6761): a feed there is a placeholder.
    const QString host = url.host().toLower();
    return !url.isEmpty() && host != QLatin1String("invalid") && !host.endsWith(QLatin1String(".invalid"));
}

bool AppUpdater::isUnderTestRunner()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath") || qEnvironmentVariableIsSet("XCTestSessionIdentifier");
}

void AppUpdater::refreshState()
{
    if (const AppVersion current = AppVersion::current(); !(m_version == current)) {
        m_version = current;
        Q_EMIT runningVersionChanged();
    }
    setCanCheck(!m_isCheckingForUpdates);
    readInstallResultIfNeeded();
}

void AppUpdater::readInstallResultIfNeeded()
{
    if (m_hasConsumedInstallResult)
        return;
    m_hasConsumedInstallResult = true;
    bool succeeded = false;
    const std::optional<QString> failure = UpdateInstaller::consumeResult(&succeeded);
    if (failure) {
        m_installFailureMessage = failure;
        Q_EMIT installFailureMessageChanged();
    }
    if (succeeded) {
        const UpdateInstaller::Location location = UpdateInstaller::locate(m_executablePath);
        if (location.kind == UpdateInstaller::Kind::VersionedTree)
            UpdateInstaller::removeOldVersions(location.root, m_executablePath);
    }
}

void AppUpdater::checkForUpdates()
{
    if (m_isCheckingForUpdates)
        return;
    QMetaObject::invokeMethod(this, &AppUpdater::performUpdateCheck, Qt::QueuedConnection);
}

void AppUpdater::performUpdateCheck()
{
    if (m_isCheckingForUpdates)
        return;
    setChecking(true);
    setCanCheck(false);
    setStatusMessage(std::nullopt);
    fetchManifest([this](const std::optional<AppUpdateManifest>& manifest, const QString& error) {
        if (!manifest) {
            setStatusMessage(error);
        } else if (AppVersion::isNewer(manifest->version, m_version.shortVersion)) {
            const std::optional<QString> refusal = refusalOf(*manifest);
            setAvailableUpdateVersion(refusal ? std::nullopt : std::optional<QString>(manifest->version));
            if (refusal) {
                // Offered again, it would be downloaded and refused again, for ever.
                setStatusMessage(QStringLiteral("Quillora %1 was refused earlier. %2").arg(manifest->version, *refusal));
            } else if (UpdateInstaller::locate(m_executablePath).kind == UpdateInstaller::Kind::SystemPackage) {
                // The package manager owns this copy: the new version is only announced.
                setStatusMessage(QStringLiteral("Quillora %1 is available from your system's package manager.").arg(manifest->version));
            } else {
                setPending(*manifest);
            }
        } else {
            setAvailableUpdateVersion(std::nullopt);
            setStatusMessage(kUpToDate);
        }
        setChecking(false);
        setCanCheck(true);
    });
}

void AppUpdater::fetchManifest(ManifestHandler handler)
{
    if (!isFeedSetUp(m_feedURL)) {
        handler(std::nullopt, QStringLiteral("Updates aren't set up for this copy."));
        return;
    }
    if (!isAllowedURL(m_feedURL)) {
        handler(std::nullopt, QStringLiteral("The update feed address is not secure."));
        return;
    }
    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(feedTimeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    QNetworkReply* reply = m_session->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, handler = std::move(handler)] {
        reply->deleteLater();
        const std::optional<int> status = httpStatus(reply);
        if (!status) {
            handler(std::nullopt, reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                           : QStringLiteral("Unexpected response from update server."));
            return;
        }
        if (*status < 200 || *status > 299) {
            handler(std::nullopt, statusText(*status, "Update check failed with status "));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            handler(std::nullopt, reply->errorString());
            return;
        }
        const std::optional<AppUpdateManifest> manifest = AppUpdateManifest::decode(reply->readAll());
        if (!manifest) {
            handler(std::nullopt, QStringLiteral("Failed to decode update metadata."));
            return;
        }
        handler(manifest, {});
    });
}

void AppUpdater::checkForUpdatesInBackgroundIfDue(const QDateTime& now, UserDefaults& defaults)
{
    if (m_isCheckingForUpdates || isUnderTestRunner() || !isFeedSetUp(m_feedURL))
        return;
    if (const auto last = defaults.dateValue(lastBackgroundCheckKey); last && *last <= now && last->secsTo(now) < backgroundCheckInterval)
        return;
    defaults.setDate(lastBackgroundCheckKey, now);
    fetchManifest([guard = QPointer<AppUpdater>(this)](const std::optional<AppUpdateManifest>& manifest, const QString&) {
        if (!guard || !manifest)
            return;
        guard->setAvailableUpdateVersion(AppVersion::isNewer(manifest->version, guard->m_version.shortVersion) && !guard->refusalOf(*manifest)
                                             ? std::optional<QString>(manifest->version)
                                             : std::nullopt);
    });
}

void AppUpdater::cancelUpdate()
{
    setPending(std::nullopt);
    setCanCheck(true);
}

void AppUpdater::proceedWithUpdate()
{
    if (!m_pendingManifest)
        return;
    const AppUpdateManifest manifest = *m_pendingManifest;
    setPending(std::nullopt);
    QMetaObject::invokeMethod(this, [this, manifest] { performDownloadAndInstall(manifest); }, Qt::QueuedConnection);
}

void AppUpdater::performDownloadAndInstall(const AppUpdateManifest& manifest)
{
    const QString started = downloadingText(manifest.version, 0, manifest.fileSize);
    m_progressText = started;
    setStatusMessage(started);
    setPending(std::nullopt);
    const quint64 generation = ++m_downloadGeneration;

    const QString name = UpdateInstaller::sanitizedVersion(manifest.version);
    if (name.isEmpty())
        return failDownload(QStringLiteral("Update metadata contained an invalid version."));
    // The running version may have moved on since the check (another copy updated it).
    if (!AppVersion::isNewer(manifest.version, m_version.shortVersion))
        return failDownload(QStringLiteral("Quillora %1 is not newer than this copy; it was not installed.").arg(manifest.version));
    if (!isAllowedURL(manifest.downloadURL))
        return failDownload(QStringLiteral("The update's download address is not secure."));
    if (m_publicKey.size() != 32)
        return failDownload(QStringLiteral("This copy of Quillora has no key to check updates with."));
    if (signatureBytes(manifest.signature).size() != 64 || signatureBytes(manifest.releaseSignature).size() != 64)
        return failDownload(kNotSigned);
    if (manifest.fileSize < 0)
        return failDownload(QStringLiteral("Update download size did not match the expected release."));

    const QString folder = AppPaths::applicationSupport() + QStringLiteral("/Updates");
    QString error;
    if (!AppPaths::ensurePrivateFolder(folder, &error))
        return failDownload(error);
    const QString partPath = folder + QStringLiteral("/.Quillora-%1.download-%2")
                                          .arg(name)
                                          .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const int fd = AppPaths::createPrivateFile(partPath, &error);
    if (fd < 0)
        return failDownload(error);
    auto file = std::make_shared<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failDownload(file->errorString(), partPath);
    }

    QNetworkRequest request(manifest.downloadURL);
    QNetworkReply* reply = m_session->get(request);
    auto written = std::make_shared<qint64>(0);
    auto oversize = std::make_shared<bool>(false);
    auto writeFailed = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, file, written, oversize, writeFailed, manifest, generation] {
        const QByteArray chunk = reply->readAll();
        // The body of an error answer is not the release; its status decides when it ends.
        if (const std::optional<int> status = httpStatus(reply); !status || *status < 200 || *status > 299)
            return;
        *written += chunk.size();
        if (*written > manifest.fileSize) {
            // Never more than the release's size reaches the disk.
            *oversize = true;
            reply->abort();
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
            return;
        }
        showProgress(manifest, *written, generation);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, oversize, writeFailed, partPath, manifest, generation] {
        reply->deleteLater();
        file->close();
        if (generation != m_downloadGeneration) {
            QFile::remove(partPath);
            return;
        }
        if (*writeFailed)
            return failDownload(file->errorString(), partPath);
        downloadFinished(manifest, reply, partPath, *oversize);
    });
}

void AppUpdater::showProgress(const AppUpdateManifest& manifest, qint64 received, quint64 generation)
{
    // Once a check has put its own outcome in the status line, the download no longer writes there.
    if (generation != m_downloadGeneration || m_statusMessage != m_progressText)
        return;
    const QString text = downloadingText(manifest.version, received, manifest.fileSize);
    m_progressText = text;
    setStatusMessage(text);
}

void AppUpdater::downloadFinished(const AppUpdateManifest& manifest, QNetworkReply* reply, const QString& partPath, bool oversize)
{
    if (oversize)
        return failDownload(QStringLiteral("Update download size did not match the expected release."), partPath);
    const std::optional<int> status = httpStatus(reply);
    if (!status) {
        return failDownload(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                     : QStringLiteral("Unexpected response while downloading update."),
                            partPath);
    }
    if (*status < 200 || *status > 299)
        return failDownload(statusText(*status, "Update download failed with status "), partPath);
    if (reply->error() != QNetworkReply::NoError)
        return failDownload(reply->errorString(), partPath);
    if (QFileInfo(partPath).size() != manifest.fileSize)
        return failDownload(QStringLiteral("Update download size did not match the expected release."), partPath);

    // The digest and the archive's signature are computed away from the main thread.
    const QByteArray key = m_publicKey;
    const QByteArray signature = signatureBytes(manifest.signature);
    const quint64 generation = m_downloadGeneration;
    std::thread([guard = QPointer<AppUpdater>(this), manifest, partPath, key, signature, generation] {
        const std::optional<UpdateVerifier::Digests> digests = UpdateVerifier::digest(partPath, key, signature);
        MainThread::postToApplication([guard, manifest, partPath, digests, generation] {
            if (!guard || generation != guard->m_downloadGeneration) {
                QFile::remove(partPath);
                return;
            }
            if (!digests)
                return guard->failDownload(QStringLiteral("Failed to verify the downloaded update archive."), partPath);
            guard->verified(manifest, partPath, digests->sha256, digests->signatureValid);
        });
    }).detach();
}

void AppUpdater::verified(const AppUpdateManifest& manifest, const QString& partPath, const QString& sha256, bool signatureValid)
{
    // A digest that differs may be a fault on the way; the release is not held against it.
    if (manifest.sha256.toLower() != sha256)
        return failDownload(QStringLiteral("Update download hash did not match the expected release."), partPath);
    // The archive is what the feed says; now both signatures must vouch for it, the statement's
    // for the version it is offered as.
    const bool statementValid = UpdateVerifier::verifyDetached(UpdateVerifier::releaseStatement(manifest.version, manifest.fileSize, sha256),
                                                               signatureBytes(manifest.releaseSignature), m_publicKey);
    if (!signatureValid || !statementValid)
        return refuse(manifest, kBadSignature, partPath);
    const QString archive = QFileInfo(partPath).absolutePath() + QStringLiteral("/Quillora-%1.tar.gz")
                                                                     .arg(UpdateInstaller::sanitizedVersion(manifest.version));
    QFile::remove(archive);
    if (!QFile::rename(partPath, archive))
        return failDownload(QStringLiteral("The downloaded update could not be stored."), partPath);
    install(manifest, archive);
}

void AppUpdater::install(const AppUpdateManifest& manifest, const QString& archive)
{
    setStatusMessage(QStringLiteral("Installing Quillora %1...").arg(manifest.version));
    const UpdateInstaller::Location location = UpdateInstaller::locate(m_executablePath);
    if (location.kind == UpdateInstaller::Kind::SystemPackage)
        return failDownload(QStringLiteral("Quillora %1 is available from your system's package manager.").arg(manifest.version), archive);
    QString error;
    bool releaseAtFault = false;
    if (!UpdateInstaller::unpack(archive, location.root, manifest.version, &error, &releaseAtFault))
        return releaseAtFault ? refuse(manifest, error, archive) : failDownload(error, archive);
    if (!m_switchOver(::getpid(), location.root, UpdateInstaller::sanitizedVersion(manifest.version), &error))
        return failDownload(error);
    if (m_terminate)
        m_terminate();
}

void AppUpdater::refuse(const AppUpdateManifest& manifest, const QString& reason, const QString& path)
{
    UserDefaults::standard().setDictionary(refusedReleaseKey, QVariantMap{
                                                                  {QStringLiteral("version"), manifest.version},
                                                                  {QStringLiteral("fingerprint"), fingerprint(manifest)},
                                                                  {QStringLiteral("reason"), reason},
                                                              });
    // The sidebar no longer offers it.
    if (m_availableUpdateVersion == manifest.version)
        setAvailableUpdateVersion(std::nullopt);
    failDownload(reason, path);
}

std::optional<QString> AppUpdater::refusalOf(const AppUpdateManifest& manifest) const
{
    const std::optional<QVariantMap> refused = UserDefaults::standard().dictionaryValue(refusedReleaseKey);
    if (!refused || refused->value(QStringLiteral("fingerprint")).toString() != fingerprint(manifest))
        return std::nullopt;
    const QString reason = refused->value(QStringLiteral("reason")).toString();
    return reason.isEmpty() ? kBadSignature : reason;
}

void AppUpdater::failDownload(const QString& text, const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
    setStatusMessage(text);
}

void AppUpdater::setChecking(bool checking)
{
    if (m_isCheckingForUpdates == checking)
        return;
    m_isCheckingForUpdates = checking;
    Q_EMIT isCheckingForUpdatesChanged();
}

void AppUpdater::setCanCheck(bool canCheck)
{
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged();
}

void AppUpdater::setStatusMessage(const std::optional<QString>& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    Q_EMIT statusMessageChanged();
}

void AppUpdater::setAvailableUpdateVersion(const std::optional<QString>& version)
{
    if (m_availableUpdateVersion == version)
        return;
    m_availableUpdateVersion = version;
    Q_EMIT availableUpdateVersionChanged();
}

void AppUpdater::setPending(const std::optional<AppUpdateManifest>& manifest)
{
    m_pendingManifest = manifest;
    const bool available = manifest.has_value();
    const std::optional<QString> version = manifest ? std::optional<QString>(manifest->version) : std::nullopt;
    // All three change together before anyone hears of it.
    const bool availableChanged = m_isUpdateAvailable != available;
    const bool versionChanged = m_pendingUpdateVersion != version;
    m_isUpdateAvailable = available;
    m_pendingUpdateVersion = version;
    if (availableChanged)
        Q_EMIT isUpdateAvailableChanged();
    if (versionChanged)
        Q_EMIT pendingUpdateVersionChanged();
}
