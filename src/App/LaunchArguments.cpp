#include "App/LaunchArguments.h"

#include <QDir>

LaunchArguments LaunchArguments::parse(const QStringList& arguments, const QString& workingDirectory)
{
    LaunchArguments result;
    const QDir base(workingDirectory);
    const auto absolute = [&](const QString& path) {
        if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~')) || path.startsWith(QStringLiteral("file:")))
            return path;
        return QDir::cleanPath(base.absoluteFilePath(path));
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--open-folder")) {
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QStringLiteral("--")))
                result.openFolders.append(absolute(arguments.at(++i)));
        } else if (argument == QStringLiteral("--write-ui-state") && i + 1 < arguments.size()) {
            result.uiStatePath = absolute(arguments.at(++i));
        }
    }
    return result;
}
