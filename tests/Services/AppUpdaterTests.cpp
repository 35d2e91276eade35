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
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestedPaths().size() == 3; }, 10000));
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

// A feed and a signed release served from 127.0.0.1, with the running version set to 1.0.
class UpdaterFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        std::tie(m_publicKey, m_secretKey) = UpdateVerifier::makeKeyPair();
        const QString archive = m_dir.filePath(QStringLiteral("release.tar.gz"));
        using Entry = TestArchive::Entry;
        ASSERT_TRUE(TestArchive::writeTarGz(archive, {{QStringLiteral("bin/quillora"), Entry::Type::File, "#!/bin/sh\n", {}, 0755}}));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        m_release = file.readAll();
        m_signature = UpdateVerifier::sign(archive, m_secretKey);
        ASSERT_EQ(m_signature.size(), 64);
        m_server.setResponse(QStringLiteral("/release.tar.gz"), {200, m_release});
        m_executable = m_dir.filePath(QStringLiteral("build/quillora"));
        QDir(AppPaths::applicationSupport() + QStringLiteral("/Updates")).removeRecursively();
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(m_previousVersion); }

    QJsonObject manifest(const QString& version = QStringLiteral("1.1")) const
    {
        return QJsonObject{
            {QStringLiteral("version"), version},
            {QStringLiteral("downloadURL"), m_server.url(QStringLiteral("/release.tar.gz")).toString()},
            {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(m_release, QCryptographicHash::Sha256).toHex().toUpper())},
            {QStringLiteral("fileSize"), m_release.size()},
            {QStringLiteral("signature"), QString::fromLatin1(m_signature.toBase64())},
        };
    }
    void serveFeed(const QJsonObject& object) { serveFeedBytes(QJsonDocument(object).toJson()); }
    void serveFeedBytes(const QByteArray& bytes, int status = 200)
    {
        m_server.setResponse(QStringLiteral("/update-feed.json"), {status, bytes, "application/json"});
    }
    std::unique_ptr<AppUpdater> makeUpdater()
    {
        auto updater = std::make_unique<AppUpdater>(m_server.url(QStringLiteral("/update-feed.json")));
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
        }, 20000));
    }
    // Proceeds with the pending release and waits for the outcome: installed (a switch-over was
    // started) or a failure text.
    void proceed(AppUpdater& updater)
    {
        updater.proceedWithUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QString status = updater.statusMessage().value_or(QString());
            return !m_switchOvers.isEmpty() || !(status.isEmpty() || status.startsWith(QLatin1String("Downloading")) || status.startsWith(QLatin1String("Installing")));
        }, 20000));
    }
    QStringList updatesFolder() const
    {
        return QDir(AppPaths::applicationSupport() + QStringLiteral("/Updates")).entryList(QDir::Files | QDir::Hidden);
    }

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
    QDir(UpdateInstaller::userTreeRoot()).removeRecursively();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->availableUpdateVersion().has_value(); }, 20000));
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
