// Entry point of every test executable. Before Qt starts it points HOME and the XDG folders
// at a private temporary folder, so no test reads or writes the user's own files, and it
// selects the offscreen platform unless the caller chose another one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "support/TestPaths.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quillora-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    const auto folder = [&](const char* name) {
        const QByteArray path = root + "/" + name;
        QDir().mkpath(QString::fromUtf8(path));
        return path;
    };
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", folder(".config").constData(), 1);
    setenv("XDG_DATA_HOME", folder(".local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", folder(".cache").constData(), 1);
    setenv("XDG_STATE_HOME", folder(".local/state").constData(), 1);
    const QByteArray runtime = folder("runtime");
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("XDG_DOWNLOAD_DIR", folder("Downloads").constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!getenv("QUILLORA_RESOURCES"))
        setenv("QUILLORA_RESOURCES", TestPaths::sourceResources().toUtf8().constData(), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
