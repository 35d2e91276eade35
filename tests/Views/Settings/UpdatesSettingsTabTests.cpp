#include "Services/AppUpdater.h"
#include "Services/UpdateInstaller.h"
#include "Services/UpdateVerifier.h"
#include "Views/Settings/UpdateConfirmationPopover.h"
#include "Views/Settings/UpdatesSettingsTab.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class UpdatesTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(m_previousVersion); }

    void serveVersion(const QString& version, int status = 200)
    {
        const QJsonObject manifest{
            {QStringLiteral("version"), version},
            {QStringLiteral("downloadURL"), m_server.url(QStringLiteral("/missing.tar.gz")).toString()},
            {QStringLiteral("sha256"), QStringLiteral("00")},
            {QStringLiteral("fileSize"), 1},
            {QStringLiteral("signature"), QString::fromLatin1(QByteArray(64, 'x').toBase64())},
            {QStringLiteral("releaseSignature"), QString::fromLatin1(QByteArray(64, 'y').toBase64())},
        };
        m_server.setResponse(QStringLiteral("/update-feed.json"), {status, QJsonDocument(manifest).toJson()});
    }
    template <typename T>
    static T* find(QWidget& root, const char* id)
    {
        return root.findChild<T*>(QString::fromLatin1(id));
    }
    static QString labelText(QWidget& root, const char* id)
    {
        const QLabel* label = find<QLabel>(root, id);
        return label && label->isVisible() ? label->text() : QString();
    }

    LoopbackHttpServer m_server;
    QString m_previousVersion;
};

TEST_F(UpdatesTab, ShowsTheVersionAndTheOutcomeOfACheck)
{
    serveVersion(QStringLiteral("1.0"));
    AppUpdater updater(m_server.url(QStringLiteral("/update-feed.json")));
    UpdatesSettingsTab tab(&updater);
    tab.show();
    EXPECT_EQ(labelText(tab, "settings-version-label"), QStringLiteral("Version 1.0"));
    auto* button = find<QPushButton>(tab, "check-for-updates-button");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(labelText(tab, "update-status-label"), QString());

    // How the button looks while the check runs, taken when the check starts (it may end
    // within one pass of the event loop).
    std::optional<std::pair<bool, QString>> whileChecking;
    QObject::connect(&updater, &AppUpdater::canCheckForUpdatesChanged, &tab, [&] {
        if (updater.isCheckingForUpdates())
            whileChecking = std::pair{button->isEnabled(), button->text()};
    });
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return whileChecking && !updater.isCheckingForUpdates(); }, 60000));
    EXPECT_FALSE(whileChecking->first);
    EXPECT_EQ(whileChecking->second, QString());  // the busy indicator stands in for the title
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(labelText(tab, "update-status-label"), QStringLiteral("Quillora is up to date."));
    EXPECT_FALSE(find<QWidget>(tab, "update-install-failure-label")->isVisible());
}

TEST_F(UpdatesTab, ANewerReleaseAsksFirstAndCancelOrClosingDeclinesIt)
{
    serveVersion(QStringLiteral("1.1"));
    AppUpdater updater(m_server.url(QStringLiteral("/update-feed.json")));
    UpdatesSettingsTab tab(&updater);
    tab.show();
    for (const bool byButton : {true, false}) {
        find<QPushButton>(tab, "check-for-updates-button")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.confirmation() != nullptr; }, 60000));
        UpdateConfirmationPopover* popover = tab.confirmation();
        EXPECT_EQ(labelText(*popover, "update-confirmation-title"), QStringLiteral("Update Available"));
        EXPECT_EQ(labelText(*popover, "update-confirmation-detail"),
                  QStringLiteral("Quillora 1.1 is ready to install. The app will shut down immediately to complete the update."));
        if (byButton)
            find<QPushButton>(*popover, "update-cancel-button")->click();
        else
            popover->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.confirmation() == nullptr; }, 30000));
        EXPECT_FALSE(updater.isUpdateAvailable());
        EXPECT_EQ(updater.availableUpdateVersion(), QStringLiteral("1.1"));
    }
}

TEST_F(UpdatesTab, ProceedStartsTheDownloadAndItsFailureIsShown)
{
    serveVersion(QStringLiteral("1.1"));
    AppUpdater updater(m_server.url(QStringLiteral("/update-feed.json")));
    updater.setPublicKey(UpdateVerifier::makeKeyPair().first);
    UpdatesSettingsTab tab(&updater);
    tab.show();
    find<QPushButton>(tab, "check-for-updates-button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.confirmation() != nullptr; }, 60000));
    find<QPushButton>(*tab.confirmation(), "update-proceed-button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return labelText(tab, "update-status-label") == QStringLiteral("Update download failed with status 404.");
    }, 60000)) << labelText(tab, "update-status-label").toStdString();
    EXPECT_EQ(tab.confirmation(), nullptr);
}

TEST_F(UpdatesTab, AFailedInstallationStaysShownUnderTheStatus)
{
    QDir().mkpath(QFileInfo(UpdateInstaller::resultFilePath()).absolutePath());
    QFile result(UpdateInstaller::resultFilePath());
    ASSERT_TRUE(result.open(QIODevice::WriteOnly));
    result.write("failed: could not launch the updated application\n");
    result.close();
    AppUpdater updater(m_server.url(QStringLiteral("/update-feed.json")));
    UpdatesSettingsTab tab(&updater);
    tab.show();
    EXPECT_TRUE(find<QWidget>(tab, "update-install-failure-label")->isVisible());
    EXPECT_EQ(labelText(tab, "update-install-failure-title"), QStringLiteral("\u26A0 The last update did not finish installing."));
    EXPECT_EQ(labelText(tab, "update-install-failure-text"), QStringLiteral("could not launch the updated application"));
}

} // namespace
