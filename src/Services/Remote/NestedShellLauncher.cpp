/*
 * Turns a typed command line into the name of the interactive shell it would open, or into
 * nothing. The line is split into words, the program word is found and stripped of its folder, and
 * that name picks the helper that reads the words after it; ssh is handed to SSHCommandLine
 * instead. The helpers judge by the words alone and start no process, so a program that is not
 * listed gives no name.
 */
#include "Services/Remote/NestedShellLauncher.h"

#include "Services/Remote/SSHCommandLine.h"
#include "Services/Remote/ShellWords.h"

#include <QSet>

namespace NestedShellLauncher {

namespace {

// Without a slash lastIndexOf gives -1, so mid(0) keeps the whole word; "/usr/bin/ssh" gives
// "ssh".
QString nameOf(const QString& word)
{
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

// A lone "-" and a lone "--" count as options too, which lets "su - alice" and "kubectl exec -it
// pod -- bash" be read past them.
bool isOption(const QString& word)
{
    return word.startsWith(QLatin1Char('-'));
}

bool isShell(const QString& name)
{
    static const QSet<QString> shells{QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("sh"),
                                      QStringLiteral("dash"), QStringLiteral("ksh"), QStringLiteral("fish")};
    return shells.contains(name);
}

// The words after a shell program: true when they run no command and no script.
bool opensInteractiveShell(const QStringList& words)
{
    for (const QString& word : words) {
        if (word == QLatin1String("-c"))
            return false;
        // A plain word is taken for a script, so "bash deploy.sh" opens no session.
        if (!isOption(word))
            return false;
        // Finds -c among bundled letters, as in "-lc". Long options are exempt: "--norc" holds a c
        // but runs no command.
        if (!word.startsWith(QLatin1String("--")) && word.contains(QLatin1Char('c')))
            return false;
    }
    return true;
}

std::optional<QString> describeSu(const QStringList& words)
{
    QString target = QStringLiteral("root");
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == QLatin1String("-c") || word == QLatin1String("--command") || word.startsWith(QLatin1String("--command=")))
            return std::nullopt;
        // The next word is this option's value. The last plain word wins as the user, so without
        // the skip "su bob -s /bin/zsh" would name /bin/zsh instead of bob.
        if (word == QLatin1String("-s") || word == QLatin1String("--shell")) {
            ++i;
            continue;
        }
        if (isOption(word))
            continue;
        target = word;
    }
    return target;
}

// Reads options up to the first plain word, which is the command and settles the result at once.
// When the words end without one, a shell must have been asked for: "sudo -u bob -i" gives bob,
// "sudo -v" gives nothing.
std::optional<QString> describeElevation(const QStringList& words)
{
    if (words.isEmpty())
        return std::nullopt;
    QString target = QStringLiteral("root");
    bool shellRequested = false;
    static const QString shortLetters = QStringLiteral("iEHnPsS");
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if ((word == QLatin1String("-u") || word == QLatin1String("--user")) && i + 1 < words.size()) {
            target = words.at(i + 1);
            ++i;
            continue;
        }
        if (word.startsWith(QLatin1String("--user="))) {
            target = word.mid(7);
            continue;
        }
        if (word == QLatin1String("-i") || word == QLatin1String("-s") || word == QLatin1String("--login")
            || word == QLatin1String("--shell")) {
            shellRequested = true;
            continue;
        }
        if (isOption(word)) {
            if (!word.startsWith(QLatin1String("--")) && word.size() > 1) {
                // A bundle counts only when shortLetters holds each of its letters, so "-Es" asks
                // for a shell. Another letter may take the rest of the word as its value: in
                // "-uchris" the i and the s belong to a user name.
                bool allKnown = true;
                for (qsizetype k = 1; k < word.size(); ++k)
                    allKnown = allKnown && shortLetters.contains(word.at(k));
                if (allKnown && (word.contains(QLatin1Char('i')) || word.contains(QLatin1Char('s'))))
                    shellRequested = true;
            }
            continue;
        }
        // The command sudo runs.
        const QString command = nameOf(word);
        const QStringList rest = words.mid(i + 1);
        if (command == QLatin1String("su")) {
            if (const std::optional<QString> suTarget = describeSu(rest))
                return suTarget;
            return target;
        }
        if (isShell(command))
            return opensInteractiveShell(rest) ? std::optional<QString>(target) : std::nullopt;
        return std::nullopt;
    }
    return shellRequested ? std::optional<QString>(target) : std::nullopt;
}

// Needs three things in order: the word exec, a terminal option after it, and a shell name.
// "docker exec -it web bash" has them all and gives web; without -it the shell would have no
// terminal, so the result is absent.
std::optional<QString> describeContainerExec(const QStringList& words, const QString& program)
{
    const qsizetype exec = words.indexOf(QStringLiteral("exec"));
    if (exec < 0)
        return std::nullopt;
    const QStringList tail = words.mid(exec + 1);
    bool hasTty = false;
    for (const QString& word : tail) {
        if (word == QLatin1String("-it") || word == QLatin1String("-ti") || word == QLatin1String("--tty")
            || word == QLatin1String("-t")) {
            hasTty = true;
            break;
        }
    }
    if (!hasTty)
        return std::nullopt;
    qsizetype shellIndex = -1;
    // Searched from the end because a container can be named like a shell: in "docker exec -it
    // bash sh" the shell is sh and the container bash.
    for (qsizetype i = tail.size() - 1; i >= 0; --i) {
        if (isShell(nameOf(tail.at(i)))) {
            shellIndex = i;
            break;
        }
    }
    if (shellIndex < 0)
        return std::nullopt;
    // The nearest plain word before the shell is the name; with only options there, the program's
    // own name stands in.
    for (qsizetype i = shellIndex - 1; i >= 0; --i) {
        if (!isOption(tail.at(i)))
            return tail.at(i);
    }
    return program;
}

} // namespace

std::optional<QString> describe(const QString& commandLine)
{
    const QStringList words = ShellWords::split(commandLine);
    const std::optional<qsizetype> programIndex = ShellWords::indexOfProgram(words);
    if (!programIndex)
        return std::nullopt;
    const QString program = nameOf(words.at(*programIndex));
    const QStringList rest = words.mid(*programIndex + 1);

    if (program == QLatin1String("ssh")) {
        // This parser is given the program word as well, while the helpers below get only what
        // follows it.
        const std::optional<SSHCommandLine> ssh = SSHCommandLine::parse(words.mid(*programIndex));
        if (!ssh || !ssh->isInteractiveSession())
            return std::nullopt;
        return ssh->aliasDisplay();
    }
    if (program == QLatin1String("sudo") || program == QLatin1String("doas"))
        return describeElevation(rest);
    if (program == QLatin1String("su"))
        return describeSu(rest);
    if (program == QLatin1String("docker") || program == QLatin1String("podman") || program == QLatin1String("kubectl"))
        return describeContainerExec(rest, program);
    if (isShell(program))
        return opensInteractiveShell(rest) ? std::optional<QString>(program) : std::nullopt;
    return std::nullopt;
}

} // namespace NestedShellLauncher
