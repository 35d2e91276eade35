#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/DictationBackendLoader.h"
#include "Platform/DictationBackends.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/DictationService.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString fixtureModule(const char* name)
{
    return QDir(TestPaths::binaryDir()).filePath(QStringLiteral("tests/dictation-module-%1.so").arg(QLatin1String(name)));
}

// Where the loader looks, what it finds there, and what it says when it cannot use it.
TEST(DictationBackendLoaderTest, LoadsOnlyAModuleOfThisInterfaceFromAnAbsolutePath)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString garbage = folder.filePath(QStringLiteral("garbage.so"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    // A module in the current folder is never taken, even under the module's own name.
    ASSERT_TRUE(QFile::copy(fixtureModule("current"), folder.filePath(QStringLiteral("quillora-dictation.so"))));
    const QString previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    struct Case {
        const char* what;
        QStringList paths;
        bool loads;
        QString error;
    };
    const QString missing = folder.filePath(QStringLiteral("missing/quillora-dictation.so"));
    const QString other = fixtureModule("other-version");
    const QList<Case> cases = {
        {"nothing there", {missing, folder.filePath(QStringLiteral("lib/quillora-dictation.so"))}, false,
         QStringLiteral("quillora-dictation.so is not installed (looked for it in %1 and %2).")
             .arg(folder.filePath(QStringLiteral("missing")), folder.filePath(QStringLiteral("lib")))},
        {"a relative path", {QStringLiteral("quillora-dictation.so")}, false,
         QStringLiteral("quillora-dictation.so is not installed (looked for it in %1).").arg(folder.path())},
        {"no shared object", {garbage}, false, QStringLiteral("%1 could not be loaded (").arg(garbage)},
        {"another interface", {other}, false,
         QStringLiteral("%1 belongs to another version of Quillora (its interface is %2, this one needs %3).")
             .arg(other)
             .arg(DictationBackends::currentVersion + 1)
             .arg(DictationBackends::currentVersion)},
        {"the first that exists", {missing, fixtureModule("current"), other}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DictationBackendLoader loader(c.paths);
        const DictationBackends* backends = loader.backends();
        EXPECT_EQ(backends != nullptr, c.loads);
        if (backends) {
            EXPECT_EQ(backends->version, DictationBackends::currentVersion);
        }
        EXPECT_TRUE(loader.error().startsWith(c.error)) << loader.error().toStdString();
        EXPECT_EQ(loader.error().isEmpty(), c.error.isEmpty());
        // Asked again, it answers the same without trying again.
        EXPECT_EQ(loader.backends(), backends);
    }
    QDir::setCurrent(previousFolder);
}

TEST(DictationBackendLoaderTest, AnInstalledTreeIsLookedForBesideTheExecutableOnly)
{
    const QStringList paths = DictationBackendLoader::installedPaths(QStringLiteral("/opt/quillora/bin"));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0], QStringLiteral("/opt/quillora/bin/quillora-dictation.so"));
    // The library folder of the same tree.
    EXPECT_TRUE(paths[1].startsWith(QStringLiteral("/opt/quillora/lib"))) << paths[1].toStdString();
    EXPECT_TRUE(paths[1].endsWith(QStringLiteral("/quillora/quillora-dictation.so"))) << paths[1].toStdString();
}

// Dictation without its module: everything that does not record works, and recording says why
// it cannot.
TEST(DictationWithoutModuleTest, NothingLoadsUntilUseAndUseTellsWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    DictationBackendLoader loader({folder.filePath(QStringLiteral("quillora-dictation.so"))});
    ManualClock clock;
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    AudioInputDeviceMonitor monitor([] {
        return AudioInputDeviceMonitor::Snapshot{{{QStringLiteral("mic"), QStringLiteral("Mic")}}, QStringLiteral("mic")};
    });
    DictationService::Options options;
    options.defaults = &defaults;
    options.clock = &clock;
    options.deviceMonitor = &monitor;
    options.backends = &loader;
    DictationService service(std::move(options));

    // Settings, languages and the command phrases need no module.
    service.setCommandPhrases({QStringLiteral("git status")});
    service.setShellFormattingEnabled(false);
    service.availableLocales();
    service.refreshAuthorization();
    EXPECT_TRUE(loader.error().isEmpty()) << "the module was looked for before dictation was used";
    EXPECT_FALSE(service.statusMessage());

    const QString expected = QStringLiteral("Dictation isn't available: quillora-dictation.so is not installed "
                                            "(looked for it in %1).")
                                 .arg(folder.path());
    QSignalSpy problems(&service, &DictationService::problemReported);
    service.start();
    clock.advance(0ms);
    EXPECT_EQ(service.state(), DictationService::State::idle);
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(service.statusMessage(), expected);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0][0].toString(), expected);

    service.setShellFormattingEnabled(true);
    EXPECT_TRUE(service.shellFormattingEnabled());
    service.startLevelMonitor();
    EXPECT_FALSE(service.isMonitoringLevel());
    EXPECT_EQ(service.statusMessage(), expected);
    EXPECT_EQ(problems.size(), 1) << "the microphone test's messages are the settings' own";
}

} // namespace
