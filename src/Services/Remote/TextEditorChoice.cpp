/*
 * Builds the command that edits a file and decides whether it needs a terminal. choose() tries the
 * two environment variables first and falls back to the desktop entry that textHandler names. On
 * the first path the desktop entries serve only to classify the program; on the second, one entry
 * supplies both the command and the kind. The result is a word list that already holds the file,
 * which commandLine() turns into shell text.
 */
#include "Services/Remote/TextEditorChoice.h"

#include "Services/Remote/ShellWords.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The keys of a desktop entry file's [Desktop Entry] group.
struct DesktopEntry {
    QString exec;
    QString tryExec;
    bool terminal = false;
};

// Absent when the file cannot be opened or its main group has no Exec value. A key that occurs
// twice keeps its last value.
std::optional<DesktopEntry> readDesktopEntry(const QString& file)
{
    QFile desktop(file);
    if (!desktop.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntry entry;
    bool inEntry = false;
    while (!desktop.atEnd()) {
        const QString line = QString::fromUtf8(desktop.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as "[Desktop Action new-window]", can carry Exec lines of their
            // own, so each group header sets the flag anew.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line.startsWith(QLatin1String("Exec=")))
            entry.exec = line.mid(5);
        else if (line.startsWith(QLatin1String("TryExec=")))
            entry.tryExec = line.mid(8);
        else if (line.startsWith(QLatin1String("Terminal=")))
            entry.terminal = line.mid(9).trimmed() == QLatin1String("true");
    }
    if (entry.exec.isEmpty())
        return std::nullopt;
    return entry;
}

// The program an Exec line starts, past an "env NAME=value" prefix.
QString programOf(const QStringList& words)
{
    // "env LANG=C /usr/bin/gedit %U" skips "env" and "LANG=C" and yields "gedit". The result is
    // empty when no word is left.
    qsizetype i = 0;
    if (i < words.size() && QFileInfo(words[i]).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words[i].contains(QLatin1Char('=')))
            ++i;
    }
    return i < words.size() ? QFileInfo(words[i]).fileName() : QString();
}

// The Exec line with the file in place of its field codes (at the end when it has none).
QStringList execWithFile(const QString& exec, const QString& path)
{
    QStringList command;
    bool placed = false;
    for (const QString& word : ShellWords::split(exec)) {
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            command << path;
            placed = true;
        } else if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            command << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            placed = true;
        } else if (!(word.size() == 2 && word.startsWith(QLatin1Char('%')))) {
            // Any other two-character word that begins with "%", such as "%i" or "%c", gets no
            // value here and drops out of the command.
            command << word;
        }
    }
    if (!placed)
        command << path;
    return command;
}

// Arguments with which emacs and emacsclient stay in the terminal.
bool asksForTerminal(const QStringList& command)
{
    for (const QString& word : command.mid(1)) {
        if (word == QLatin1String("-nw") || word == QLatin1String("-t") || word == QLatin1String("--tty")
            || word == QLatin1String("--no-window-system"))
            return true;
    }
    return false;
}

// Whether `command` opens a window of its own: a desktop entry starts its program without a
// terminal.
bool runsInWindow(const QStringList& command, const QStringList& folders)
{
    // The emptiness test comes first because first() below needs an element.
    if (command.isEmpty() || asksForTerminal(command))
        return false;
    const QString program = QFileInfo(command.first()).fileName();
    bool window = false;
    // The search goes on after a match, because a later entry with Terminal=true overrules it. For
    // "/usr/bin/gedit" the base name "gedit" is compared, so an entry with "Exec=gedit %U" matches
    // wherever the program is installed.
    for (const QString& folder : folders) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const std::optional<DesktopEntry> entry = readDesktopEntry(files.next());
            if (!entry)
                continue;
            // TryExec names the program file itself, so it is preferred to the first word of Exec,
            // which may be a wrapper.
            const QString starts = entry->tryExec.isEmpty() ? programOf(ShellWords::split(entry->exec))
                                                            : QFileInfo(entry->tryExec).fileName();
            if (starts != program)
                continue;
            // An entry that runs it in a terminal decides: the program needs one.
            if (entry->terminal)
                return false;
            window = true;
        }
    }
    // Still false when no entry matched, which makes choose() pick a terminal.
    return window;
}

} // namespace

TextEditorChoice::Sources TextEditorChoice::Sources::live()
{
    Sources sources;
    sources.variable = [](const char* name) { return qEnvironmentVariable(name); };
    sources.textHandler = []() -> std::optional<QString> {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
        // Blocks the calling thread for up to five seconds. A program that could not be started
        // also ends here, since waitForFinished() then returns false.
        if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
            return std::nullopt;
        const QString desktopID = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
        // The answer should be a bare file name to look up in the application folders; one with a
        // slash could lead out of them.
        if (desktopID.isEmpty() || desktopID.contains(QLatin1Char('/')))
            return std::nullopt;
        const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopID);
        return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
    };
    // Read once, here, whereas the two functions above query anew on each call.
    sources.applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    return sources;
}

std::optional<TextEditorChoice> TextEditorChoice::choose(const QString& path, const Sources& sources)
{
    for (const char* name : {"VISUAL", "EDITOR"}) {
        // The value may carry arguments: "code --wait" gives two words, and the file becomes the
        // third. A blank or unset variable moves on to the next name.
        QStringList command = ShellWords::split(sources.variable ? sources.variable(name).trimmed() : QString());
        if (command.isEmpty())
            continue;
        // Classified before the path is appended, so that a file named "-t" is not taken for a
        // request for a terminal.
        const Kind kind = runsInWindow(command, sources.applicationFolders) ? Kind::window : Kind::terminal;
        command << path;
        return TextEditorChoice{kind, command};
    }
    const std::optional<QString> handler = sources.textHandler ? sources.textHandler() : std::nullopt;
    if (!handler)
        return std::nullopt;
    const std::optional<DesktopEntry> entry = readDesktopEntry(*handler);
    if (!entry)
        return std::nullopt;
    QStringList command = execWithFile(entry->exec, path);
    if (command.isEmpty())
        return std::nullopt;
    return TextEditorChoice{entry->terminal ? Kind::terminal : Kind::window, command};
}

QString TextEditorChoice::commandLine() const
{
    QStringList words;
    for (const QString& word : command)
        words << ShellWords::quoted(word);
    return words.join(QLatin1Char(' '));
}
