#include "Platform/AppPaths.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/AppUpdater.h"
#include "Services/UpdateInstaller.h"
#include "Services/UpdateVerifier.h"
#include "QtPrinters.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

TEST(AppUpdater, BackgroundChecksAreDueTwelveHoursAfterTheLast)
{
    const struct {
        std::optional<qint64> lastCheckSecondsAgo;  // absent: never checked
        bool due;
    } cases[] = {
        {std::nullopt, true},
        {60, false},
        {43199, false},
        {43200, true},
        {-3600, true},  // a stored date in the future does not block
    };
    LoopbackHttpServer server;  // answers 404: a failed request still counts as a check
    QNetworkAccessManager session;
    for (const auto& c : cases) {
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
        if (c.lastCheckSecondsAgo)
            defaults.setDate(AppUpdater::lastBackgroundCheckKey, kNow.addSecs(-*c.lastCheckSecondsAgo));
        const auto before = defaults.dateValue(AppUpdater::lastBackgroundCheckKey);
        AppUpdater updater(server.url(QStringLiteral("/update-feed.json")), &session);
        updater.checkForUpdatesInBackgroundIfDue(kNow, defaults);
        EXPECT_EQ(defaults.dateValue(AppUpdater::lastBackgroundCheckKey), c.due ? std::optional(kNow) : before)
            << c.lastCheckSecondsAgo.value_or(-1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestedPaths().size() == 3; }, 60000));
}

TEST(AppUpdater, ATestRunnerNeverStartsABackgroundCheck)
{
    for (const char* variable : {"XCTestConfigurationFilePath", "XCTestSessionIdentifier"}) {
        qputenv(variable, "1");
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
        AppUpdater updater(QUrl(QStringLiteral("http://127.0.0.1:9/update-feed.json")));
        updater.checkForUpdatesInBackgroundIfDue(kNow, defaults);
        qunsetenv(variable);
        EXPECT_FALSE(defaults.dateValue(AppUpdater::lastBackgroundCheckKey).has_value()) << variable;
    }
}

TEST(AppUpdater, OnlyHttpsOrThisMachinesLoopbackIsAccepted)
{
    EXPECT_TRUE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("https://updates.example.org/update-feed.json"))));
    EXPECT_TRUE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("http://127.0.0.1:8000/f.json"))));
    EXPECT_TRUE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("http://[::1]:8000/f.json"))));
    EXPECT_TRUE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("http://localhost/f.json"))));
    EXPECT_FALSE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("http://updates.example.org/f.json"))));
    EXPECT_FALSE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("http://10.0.0.1/f.json"))));
    EXPECT_FALSE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("ftp://127.0.0.1/f.json"))));
    EXPECT_FALSE(AppUpdater::isAllowedURL(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(AppUpdater::builtInFeedURL().scheme() == QLatin1String("https"));
    EXPECT_EQ(AppUpdater::builtInFeedURL().path(), QStringLiteral("/update-feed.json"));
}

// A feed and a signed release of version 1.1 served from 127.0.0.1, with the running version
// set to 1.0.
class UpdaterFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        UserDefaults::standard().remove(AppUpdater::refusedReleaseKey);
        std::tie(m_publicKey, m_secretKey) = UpdateVerifier::makeKeyPair();
        m_release = makeRelease(QByteArray("1.1\n"));
        ASSERT_FALSE(m_release.isEmpty());
        m_signature = UpdateVerifier::sign(m_dir.filePath(QStringLiteral("release.tar.gz")), m_secretKey);
        ASSERT_EQ(m_signature.size(), 64);
        m_server.setResponse(QStringLiteral("/release.tar.gz"), {200, m_release});
        m_executable = m_dir.filePath(QStringLiteral("build/quillora"));
        QDir(AppPaths::applicationSupport() + QStringLiteral("/Updates")).removeRecursively();
        QDir(UpdateInstaller::userTreeRoot()).removeRecursively();
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationVersion(m_previousVersion);
        QDir(UpdateInstaller::userTreeRoot()).removeRecursively();
        UserDefaults::standard().remove(AppUpdater::refusedReleaseKey);
    }

    // A release tree packed as release.tar.gz: the application, the file naming its version
    // (none when absent) and `padding` bytes of noise; returns the archive's bytes.
    QByteArray makeRelease(const std::optional<QByteArray>& versionFile, bool withApplication = true, int padding = 0)
    {
        using Entry = TestArchive::Entry;
        QList<Entry> entries;
        if (withApplication)
            entries.append({QStringLiteral("bin/quillora"), Entry::Type::File, "#!/bin/sh\n", {}, 0755});
        if (versionFile)
            entries.append({QString::fromLatin1(UpdateInstaller::versionFile), Entry::Type::File, *versionFile});
        if (padding > 0) {
            QByteArray noise(padding, Qt::Uninitialized);
            for (char& byte : noise)
                byte = static_cast<char>(QRandomGenerator::global()->generate());
            entries.append({QStringLiteral("share/quillora/noise"), Entry::Type::File, noise});
        }
        const QString archive = m_dir.filePath(QStringLiteral("release.tar.gz"));
        if (!TestArchive::writeTarGz(archive, entries))
            return {};
        QFile file(archive);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    static QString sha256(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // The signature of the statement "`release` is version `version`".
    QString statementSignature(const QString& version, const QByteArray& release) const
    {
        return QString::fromLatin1(
            UpdateVerifier::signDetached(UpdateVerifier::releaseStatement(version, release.size(), sha256(release)), m_secretKey).toBase64());
    }

    QJsonObject manifest(const QString& version = QStringLiteral("1.1")) const
    {
        return QJsonObject{
            {QStringLiteral("version"), version},
            {QStringLiteral("downloadURL"), m_server.url(QStringLiteral("/release.tar.gz")).toString()},
            {QStringLiteral("sha256"), sha256(m_release).toUpper()},
            {QStringLiteral("fileSize"), m_release.size()},
            {QStringLiteral("signature"), QString::fromLatin1(m_signature.toBase64())},
            {QStringLiteral("releaseSignature"), statementSignature(version, m_release)},
        };
    }
    void serveFeed(const QJsonObject& object) { serveFeedBytes(QJsonDocument(object).toJson()); }
    void serveFeedBytes(const QByteArray& bytes, int status = 200)
    {
        m_server.setResponse(QStringLiteral("/update-feed.json"), {status, bytes, "application/json"});
    }
    std::unique_ptr<AppUpdater> makeUpdater(const QUrl& feed = {})
    {
        auto updater = std::make_unique<AppUpdater>(feed.isEmpty() ? m_server.url(QStringLiteral("/update-feed.json")) : feed);
        updater->setPublicKey(m_publicKey);
        updater->setExecutablePath(m_executable);
        updater->setTerminateHandler([this] { ++m_terminations; });
        updater->setSwitchOver([this](pid_t, const QString& root, const QString& version, QString*) {
            m_switchOvers << root + QLatin1Char('|') + version;
            return true;
        });
        return updater;
    }
    static void check(AppUpdater& updater)
    {
        updater.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !updater.isCheckingForUpdates() && (updater.statusMessage() || updater.isUpdateAvailable());
        }, 60000));
    }
    // Proceeds with the pending release and waits for the outcome: installed (a switch-over was
    // started) or a failure text.
    void proceed(AppUpdater& updater)
    {
        updater.proceedWithUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QString status = updater.statusMessage().value_or(QString());
            return !m_switchOvers.isEmpty() || !(status.isEmpty() || status.startsWith(QLatin1String("Downloading")) || status.startsWith(QLatin1String("Installing")));
        }, 60000));
    }
    QStringList updatesFolder() const
    {
        return QDir(AppPaths::applicationSupport() + QStringLiteral("/Updates")).entryList(QDir::Files | QDir::Hidden);
    }
    int downloads() const { return static_cast<int>(m_server.requestedPaths().count(QStringLiteral("/release.tar.gz"))); }

    QTemporaryDir m_dir;
    LoopbackHttpServer m_server;
    QByteArray m_release;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
    QByteArray m_signature;
    QString m_executable;
    QString m_previousVersion;
    QStringList m_switchOvers;
    int m_terminations = 0;
};

TEST_F(UpdaterFlow, AUserCheckReportsEachOutcomeInItsOwnWords)
{
    const struct {
        int status;
        QByteArray body;
        const char* message;  // null: a release waits for confirmation
    } cases[] = {
        {200, QJsonDocument(manifest(QStringLiteral("1.0.0"))).toJson(), "Quillora is up to date."},
        {200, QJsonDocument(manifest(QStringLiteral("0.9"))).toJson(), "Quillora is up to date."},
        {500, "oops", "Update check failed with status 500."},
        {304, "", "Update check failed with status 304."},
        {200, R"({"version": "2.0", "downloadURL": "https://e/q", "sha256": "a"})", "Failed to decode update metadata."},
        {200, QJsonDocument(manifest(QStringLiteral("1.1"))).toJson(), nullptr},
    };
    for (const auto& c : cases) {
        serveFeedBytes(c.body, c.status);
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_TRUE(updater->canCheckForUpdates());
        if (c.message) {
            EXPECT_EQ(updater->statusMessage(), QString::fromLatin1(c.message));
            EXPECT_FALSE(updater->isUpdateAvailable());
        } else {
            EXPECT_EQ(updater->statusMessage(), std::nullopt);
            EXPECT_TRUE(updater->isUpdateAvailable());
            EXPECT_EQ(updater->pendingUpdateVersion(), QStringLiteral("1.1"));
            EXPECT_EQ(updater->availableUpdateVersion(), QStringLiteral("1.1"));
            updater->cancelUpdate();
            EXPECT_FALSE(updater->isUpdateAvailable());
            EXPECT_EQ(updater->availableUpdateVersion(), QStringLiteral("1.1"));
            updater->proceedWithUpdate();  // nothing pending: nothing happens
            QCoreApplication::processEvents();
            EXPECT_EQ(updater->statusMessage(), std::nullopt);
        }
    }
    // The feed is asked afresh every time.
    EXPECT_TRUE(m_server.requestHeaders().constLast().contains("Cache-Control: no-cache"));
}

TEST_F(UpdaterFlow, AnUnsafeFeedAddressIsNeverAsked)
{
    AppUpdater updater(QUrl(QStringLiteral("http://updates.example.org/update-feed.json")));
    check(updater);
    EXPECT_EQ(updater.statusMessage(), QStringLiteral("The update feed address is not secure."));
}

TEST_F(UpdaterFlow, AVerifiedReleaseIsUnpackedAndHandedToTheSwitchOver)
{
    serveFeed(manifest());
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_TRUE(updater->isUpdateAvailable());
    proceed(*updater);
    ASSERT_EQ(m_switchOvers, QStringList{UpdateInstaller::userTreeRoot() + QStringLiteral("|1.1")}) << updater->statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(updater->statusMessage(), QStringLiteral("Installing Quillora 1.1..."));
    EXPECT_EQ(m_terminations, 1);
    EXPECT_TRUE(QFileInfo(UpdateInstaller::userTreeRoot() + QStringLiteral("/versions/1.1/bin/quillora")).isExecutable());
    EXPECT_EQ(updatesFolder(), QStringList{QStringLiteral("Quillora-1.1.tar.gz")});
}

TEST_F(UpdaterFlow, ADownloadThatFailsAnyCheckIsRefusedAndNothingIsInstalled)
{
    const auto tampered = [this] {
        QByteArray bytes = m_release;
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        return bytes;
    };
    const QByteArray otherSignature = UpdateVerifier::sign(m_dir.filePath(QStringLiteral("release.tar.gz")), UpdateVerifier::makeKeyPair().second);
    const struct {
        const char* what;
        std::function<void(QJsonObject&)> change;
        std::optional<QByteArray> served;  // replaces the release on the server
        const char* message;
    } cases[] = {
        {"hash", [](QJsonObject& m) { m[QStringLiteral("sha256")] = QString(64, QLatin1Char('0')); }, std::nullopt,
         "Update download hash did not match the expected release."},
        {"hash with a trailing blank", [](QJsonObject& m) { m[QStringLiteral("sha256")] = m.value(QStringLiteral("sha256")).toString() + QLatin1Char(' '); },
         std::nullopt, "Update download hash did not match the expected release."},
        {"longer than announced", [](QJsonObject& m) { m[QStringLiteral("fileSize")] = m.value(QStringLiteral("fileSize")).toInteger() - 1; },
         std::nullopt, "Update download size did not match the expected release."},
        {"shorter than announced", [](QJsonObject& m) { m[QStringLiteral("fileSize")] = m.value(QStringLiteral("fileSize")).toInteger() + 1; },
         std::nullopt, "Update download size did not match the expected release."},
        {"tampered archive with its own hash", [&tampered](QJsonObject& m) {
             m[QStringLiteral("sha256")] = QString::fromLatin1(QCryptographicHash::hash(tampered(), QCryptographicHash::Sha256).toHex());
         }, tampered(), "The update's signature is not valid; it was not installed."},
        {"signed with another key", [&otherSignature](QJsonObject& m) { m[QStringLiteral("signature")] = QString::fromLatin1(otherSignature.toBase64()); },
         std::nullopt, "The update's signature is not valid; it was not installed."},
        {"no signature", [](QJsonObject& m) { m.remove(QStringLiteral("signature")); }, std::nullopt, "The update is not signed."},
        {"plain http elsewhere", [](QJsonObject& m) { m[QStringLiteral("downloadURL")] = QStringLiteral("http://updates.example.org/q.tar.gz"); },
         std::nullopt, "The update's download address is not secure."},
        {"missing on the server", [this](QJsonObject& m) { m[QStringLiteral("downloadURL")] = m_server.url(QStringLiteral("/gone.tar.gz")).toString(); },
         std::nullopt, "Update download failed with status 404."},
    };
    for (const auto& c : cases) {
        QJsonObject document = manifest();
        c.change(document);
        serveFeed(document);
        m_server.setResponse(QStringLiteral("/release.tar.gz"), {200, c.served.value_or(m_release)});
        auto updater = makeUpdater();
        check(*updater);
        ASSERT_TRUE(updater->isUpdateAvailable()) << c.what;
        proceed(*updater);
        EXPECT_EQ(updater->statusMessage(), QString::fromLatin1(c.message)) << c.what;
        EXPECT_TRUE(m_switchOvers.isEmpty()) << c.what;
        EXPECT_EQ(m_terminations, 0) << c.what;
        EXPECT_FALSE(updater->isUpdateAvailable()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::userTreeRoot() + QStringLiteral("/versions/1.1"))) << c.what;
        EXPECT_EQ(updatesFolder(), QStringList()) << c.what;
    }
}

// Releases whose archive and statement may carry good signatures and that must still not be
// installed: an old release offered as a newer version (the forged downgrade, with the old
// release's own statement or with none), a release whose tree is another version than its signed
// statement says or names none, one without the application, and a version that is no longer
// newer once the user proceeds. Nothing is unpacked and no archive is left behind.
TEST_F(UpdaterFlow, ASignedReleaseIsInstalledOnlyAsTheNewerVersionItIs)
{
    const struct {
        const char* what;
        std::optional<QByteArray> versionFile;  // absent: the tree names no version
        bool withApplication;
        const char* statementVersion;            // the version its signed statement names; null: unsigned
        const char* runningAtProceed;
        const char* message;
    } cases[] = {
        {"old release offered as newer", QByteArray("0.9\n"), true, "0.9", "1.0",
         "The update's signature is not valid; it was not installed."},
        {"old release offered as newer, no statement", QByteArray("0.9\n"), true, nullptr, "1.0", "The update is not signed."},
        {"tree of another version", QByteArray("0.9\n"), true, "1.1", "1.0",
         "The update is version 0.9, not 1.1; it was not installed."},
        {"tree naming no version", std::nullopt, true, "1.1", "1.0",
         "The update does not say which version it is; it was not installed."},
        {"no application", QByteArray("1.1\n"), false, "1.1", "1.0", "The update archive does not hold the application."},
        {"no longer newer", QByteArray("1.1\n"), true, "1.1", "1.1", "Quillora 1.1 is not newer than this copy; it was not installed."},
    };
    for (const auto& c : cases) {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        UserDefaults::standard().remove(AppUpdater::refusedReleaseKey);
        m_release = makeRelease(c.versionFile, c.withApplication);
        m_signature = UpdateVerifier::sign(m_dir.filePath(QStringLiteral("release.tar.gz")), m_secretKey);
        m_server.setResponse(QStringLiteral("/release.tar.gz"), {200, m_release});
        QJsonObject document = manifest(QStringLiteral("1.1"));
        if (c.statementVersion)
            document[QStringLiteral("releaseSignature")] = statementSignature(QString::fromLatin1(c.statementVersion), m_release);
        else
            document.remove(QStringLiteral("releaseSignature"));
        serveFeed(document);
        auto updater = makeUpdater();
        check(*updater);
        ASSERT_TRUE(updater->isUpdateAvailable()) << c.what;
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.runningAtProceed));
        updater->refreshState();
        proceed(*updater);
        EXPECT_EQ(updater->statusMessage(), QString::fromLatin1(c.message)) << c.what;
        EXPECT_TRUE(m_switchOvers.isEmpty()) << c.what;
        EXPECT_EQ(m_terminations, 0) << c.what;
        EXPECT_EQ(QDir(UpdateInstaller::userTreeRoot() + QStringLiteral("/versions")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList()) << c.what;
        EXPECT_EQ(updatesFolder(), QStringList()) << c.what;
    }
}

// A release refused for what it is is not offered again: a later check, even after a restart,
// names it without downloading it, and a background check stops announcing it. Another release
// of the same version is offered as usual.
TEST_F(UpdaterFlow, ARefusedReleaseIsNotOfferedAgain)
{
    const QByteArray good = m_release;
    const QByteArray goodSignature = m_signature;
    m_release = makeRelease(QByteArray("0.9\n"));
    m_signature = UpdateVerifier::sign(m_dir.filePath(QStringLiteral("release.tar.gz")), m_secretKey);
    m_server.setResponse(QStringLiteral("/release.tar.gz"), {200, m_release});
    serveFeed(manifest());
    const QString refusal = QStringLiteral("The update is version 0.9, not 1.1; it was not installed.");
    {
        auto updater = makeUpdater();
        check(*updater);
        ASSERT_TRUE(updater->isUpdateAvailable());
        proceed(*updater);
        ASSERT_EQ(updater->statusMessage(), refusal);
        EXPECT_EQ(updater->availableUpdateVersion(), std::nullopt);
        EXPECT_EQ(downloads(), 1);
    }
    {
        // The sidebar's button does not come back with a background check.
        QNetworkAccessManager session;
        QSignalSpy finished(&session, &QNetworkAccessManager::finished);
        AppUpdater updater(m_server.url(QStringLiteral("/update-feed.json")), &session);
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
        updater.checkForUpdatesInBackgroundIfDue(kNow, defaults);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 60000));
        EXPECT_EQ(updater.availableUpdateVersion(), std::nullopt);
    }
    {
        // Nor does a check the user starts, after a restart, offer it again.
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_FALSE(updater->isUpdateAvailable());
        EXPECT_EQ(updater->availableUpdateVersion(), std::nullopt);
        EXPECT_EQ(updater->statusMessage(), QStringLiteral("Quillora 1.1 was refused earlier. ") + refusal);
    }
    EXPECT_EQ(downloads(), 1);

    m_release = good;
    m_signature = goodSignature;
    m_server.setResponse(QStringLiteral("/release.tar.gz"), {200, m_release});
    serveFeed(manifest());
    auto updater = makeUpdater();
    check(*updater);
    EXPECT_TRUE(updater->isUpdateAvailable());
    proceed(*updater);
    EXPECT_EQ(m_switchOvers.size(), 1) << updater->statusMessage().value_or(QString()).toStdString();
}

TEST_F(UpdaterFlow, ACopyWithoutAFeedSaysUpdatesAreNotSetUp)
{
    for (const QUrl& feed : {QUrl(), QUrl(QStringLiteral("https://updates.quillora.invalid/update-feed.json"))}) {
        AppUpdater updater{std::optional<QUrl>(feed)};
        check(updater);
        EXPECT_EQ(updater.statusMessage(), QStringLiteral("Updates aren't set up for this copy.")) << feed.toString().toStdString();
        UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
        updater.checkForUpdatesInBackgroundIfDue(kNow, defaults);
        EXPECT_FALSE(defaults.contains(AppUpdater::lastBackgroundCheckKey)) << feed.toString().toStdString();
    }
}

// Serves one file, holding back everything after the first `heldAfter` bytes until release().
class HeldDownload : public QObject {
public:
    HeldDownload(const QByteArray& body, qsizetype heldAfter)
        : m_body(body)
        , m_heldAfter(heldAfter)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_request += socket->readAll();
                if (m_socket || !m_request.contains("\r\n\r\n"))
                    return;
                m_socket = socket;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body.left(m_heldAfter));
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/release.tar.gz").arg(m_server.serverPort())); }
    void release()
    {
        m_socket->write(m_body.mid(m_heldAfter));
        m_socket->disconnectFromHost();
    }
    bool isServing() const { return m_socket != nullptr; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    qsizetype m_heldAfter;
    QByteArray m_request;
    QPointer<QTcpSocket> m_socket;
};

TEST_F(UpdaterFlow, TheDownloadShowsItsProgressInBytesAndPercent)
{
    m_release = makeRelease(QByteArray("1.1\n"), true, 3'000'000);
    m_signature = UpdateVerifier::sign(m_dir.filePath(QStringLiteral("release.tar.gz")), m_secretKey);
    HeldDownload download(m_release, (m_release.size() + 1) / 2);
    QJsonObject document = manifest();
    document[QStringLiteral("downloadURL")] = download.url().toString();
    serveFeed(document);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_TRUE(updater->isUpdateAvailable());
    updater->proceedWithUpdate();
    // Half the release has arrived: "Downloading Quillora 1.1... 1.5 MB of 3.0 MB (50%)".
    static const QRegularExpression progress(QStringLiteral(R"(^Downloading Quillora 1\.1\.\.\. ([0-9.]+) MB of ([0-9.]+) MB \(([0-9]+)%\)$)"));
    QRegularExpressionMatch match;
    const bool halfway = QTest::qWaitFor([&] {
        match = progress.match(updater->statusMessage().value_or(QString()));
        return match.hasMatch() && match.captured(3).toInt() >= 50;
    }, 60000);
    ASSERT_TRUE(halfway) << updater->statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(match.captured(3).toInt(), 50);
    EXPECT_EQ(match.captured(1), QStringLiteral("1.5"));
    EXPECT_EQ(match.captured(2), QStringLiteral("3.0"));

    // A check started meanwhile puts its outcome in the status line, and the rest of the
    // download does not write over it.
    serveFeed(manifest(QStringLiteral("1.0")));
    updater->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->statusMessage() == QStringLiteral("Quillora is up to date."); }, 60000));
    QStringList later;
    QObject::connect(updater.get(), &AppUpdater::statusMessageChanged, updater.get(),
                     [&] { later << updater->statusMessage().value_or(QString()); });
    download.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_switchOvers.isEmpty(); }, 60000)) << later.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(later, QStringList{QStringLiteral("Installing Quillora 1.1...")});
}

TEST_F(UpdaterFlow, WithoutATrustedKeyNothingIsDownloaded)
{
    serveFeed(manifest());
    auto updater = makeUpdater();
    updater->setPublicKey({});
    check(*updater);
    proceed(*updater);
    EXPECT_EQ(updater->statusMessage(), QStringLiteral("This copy of Quillora has no key to check updates with."));
    EXPECT_FALSE(m_server.requestedPaths().contains(QStringLiteral("/release.tar.gz")));
}

TEST_F(UpdaterFlow, ACopyFromThePackageManagerOnlyAnnouncesTheNewVersion)
{
    serveFeed(manifest());
    auto updater = makeUpdater();
    updater->setExecutablePath(QStringLiteral("/usr/bin/quillora"));
    check(*updater);
    EXPECT_FALSE(updater->isUpdateAvailable());
    EXPECT_EQ(updater->availableUpdateVersion(), QStringLiteral("1.1"));
    EXPECT_EQ(updater->statusMessage(), QStringLiteral("Quillora 1.1 is available from your system's package manager."));
}

TEST_F(UpdaterFlow, ABackgroundCheckOnlyPublishesTheAvailableVersion)
{
    serveFeed(manifest());
    auto updater = makeUpdater();
    UserDefaults defaults(std::make_unique<MemoryDefaultsStore>());
    updater->checkForUpdatesInBackgroundIfDue(kNow, defaults);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->availableUpdateVersion().has_value(); }, 60000));
    EXPECT_EQ(updater->availableUpdateVersion(), QStringLiteral("1.1"));
    EXPECT_FALSE(updater->isUpdateAvailable());
    EXPECT_EQ(updater->statusMessage(), std::nullopt);
}

TEST_F(UpdaterFlow, AFailedInstallationIsShownOnceAtTheNextStart)
{
    const QString path = UpdateInstaller::resultFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("failed: timed out waiting for the app to quit\n");
    file.close();
    auto updater = makeUpdater();
    EXPECT_EQ(updater->installFailureMessage(), QStringLiteral("timed out waiting for the app to quit"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace


namespace {

// The feed over TLS, from a server on 127.0.0.1 whose certificate this test makes and trusts
// for itself alone: trusted, the check reads the feed; not trusted, it fails with the
// connection's own words and reads nothing.
TEST(AppUpdaterTls, ReadsTheFeedOnlyFromAServerItTrusts)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(dir.filePath(QStringLiteral("cert.pem")));
    ASSERT_EQ(certificates.size(), 1);
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa);

    QSslServer server;
    QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
    serverConfiguration.setLocalCertificate(certificates.first());
    serverConfiguration.setPrivateKey(key);
    server.setSslConfiguration(serverConfiguration);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray feed = R"({"version": "1.0", "downloadURL": "https://127.0.0.1/q.tar.gz", "sha256": "00", "fileSize": 1})";
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server, feed] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, feed] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(feed.size()) + "\r\n\r\n" + feed);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/update-feed.json").arg(server.serverPort()));
    const QString previousVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    for (const bool trusted : {false, true}) {
        QSslConfiguration configuration = original;
        if (trusted)
            configuration.addCaCertificate(certificates.first());
        QSslConfiguration::setDefaultConfiguration(configuration);
        QNetworkAccessManager session;
        AppUpdater updater(url, &session);
        updater.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isCheckingForUpdates() && updater.statusMessage(); }, 30000));
        if (trusted)
            EXPECT_EQ(updater.statusMessage(), QStringLiteral("Quillora is up to date."));
        else
            EXPECT_NE(updater.statusMessage(), QStringLiteral("Quillora is up to date."));
    }
    QSslConfiguration::setDefaultConfiguration(original);
    QCoreApplication::setApplicationVersion(previousVersion);
}

} // namespace
