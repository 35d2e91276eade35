/*
 * Builds the shell text for a dropped item. command() standardizes the path, asks lstat what it is
 * and wraps it with quotedPath(); the file type alone decides between a cd line and the bare path.
 */
#include "Services/DropCommandBuilder.h"

#include "Services/CanonicalPath.h"
#include "Services/Remote/ShellWords.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

bool holdsControlCharacter(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        if (isControlCharacter(c))
            return true;
    }
    return false;
}

} // namespace

namespace DropCommandBuilder {

QString quotedPath(const QString& path)
{
    if (!holdsControlCharacter(path)) {
        QString quoted = path;
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return ShellWords::quoted(path);
}

std::optional<DropCommand> command(const QString& path)
{
    const QString standardized = CanonicalPath::standardized(path);
    struct stat info {};
    // Any lstat failure gives no command, including a parent folder that may not be searched.
    if (::lstat(QFile::encodeName(standardized).constData(), &info) != 0)
        return std::nullopt;
    const QString quoted = quotedPath(standardized);
    // A link to a folder is not a directory to lstat, so its path is inserted.
    if (S_ISDIR(info.st_mode))
        return DropCommand{DropCommand::Kind::changeDirectory, QStringLiteral("cd -- ") + quoted, quoted};
    return DropCommand{DropCommand::Kind::insertPath, quoted, quoted};
}

} // namespace DropCommandBuilder
