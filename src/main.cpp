#include "App/LaunchArguments.h"
#include "AppDelegate.h"
#include "Platform/SingleInstance.h"
#include "Platform/TerminationSignals.h"
#include "QuilloraApp.h"
#include "Services/FolderServiceProvider.h"
#include "Services/SessionStore.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    // One copy per installed executable, decided before anything of the application is
    // written or started: a later launch hands its arguments to the running copy and ends.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const SingleInstance::Message message{arguments, QDir::currentPath()};
    // A request to open folders that names no folder is answered here, by this launch, so
    // the file manager or script that made it learns of it.
    const LaunchArguments launch = LaunchArguments::parse(arguments, message.workingDirectory);
    if (!launch.openFolders.isEmpty() && FolderServiceProvider::folders(launch.openFolders).isEmpty()) {
        std::fprintf(stderr, "quillora: %s\n", qUtf8Printable(FolderServiceProvider::onlyFoldersText));
        return 1;
    }
    std::optional<QString> socketPath;
    if (!AppDelegate::isUnderTestRunner()) {
        QString error;
        socketPath = SingleInstance::socketPath(QStringLiteral("/proc/self/exe"), &error);
        if (!socketPath) {
            std::fprintf(stderr, "quillora: no private runtime folder for the instance lock: %s\n", qUtf8Printable(error));
            return 1;
        }
        switch (SingleInstance::claim(*socketPath, message, 10000, &error)) {
        case SingleInstance::Outcome::forwarded:
            return 0;
        case SingleInstance::Outcome::failed:
            std::fprintf(stderr, "quillora: another copy is running but did not answer: %s\n", qUtf8Printable(error));
            return 1;
        case SingleInstance::Outcome::primary:
            break;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    // No display name: the toolkit would append it to every window title, and the main
    // window's title is exactly the selected session's name.
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillora"));
    // Closing the main window quits through the quit confirmation, not by itself.
    QApplication::setQuitOnLastWindowClosed(false);

    std::optional<SingleInstance> instance;
    if (socketPath) {
        instance.emplace(*socketPath);
        QString error;
        if (!instance->listen(&error))
            std::fprintf(stderr, "quillora: later launches cannot reach this copy: %s\n", qUtf8Printable(error));
    }

    QuilloraApp quillora(launch);
    if (instance) {
        QObject::connect(&*instance, &SingleInstance::messageReceived, &quillora,
                         [&quillora](const SingleInstance::Message& later) { quillora.handleMessage(later); });
    }
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &quillora, [&quillora] { quillora.quitNow(); });

    quillora.start();
    return QApplication::exec();
}
