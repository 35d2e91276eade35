/*
 * Checks which editor is chosen for a file and how it is started. The choice goes from VISUAL to
 * EDITOR to the plain-text application of the desktop, and desktop entries tell whether the
 * program has a window or needs a terminal. The tests supply these sources through Sources, with
 * entries written to a temporary folder. The second test goes on to openInTextEditor, which passes
 * a terminal editor to a callback as one quoted command line.
 */
#include "RemoteShellPrinters.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/Remote/TextEditorChoice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <optional>

namespace {

using Kind = TextEditorChoice::Kind;

// Desktop entries as a system ships them, in a folder of the test's own.
class Applications {
public:
    // The entries differ on purpose: Terminal true, false or absent, one entry in a subfolder, and
    // both %F and %U as the place of the file.
    Applications()
    {
        add("vim.desktop", "Exec=vim %F\nTerminal=true\n");
        add("gvim.desktop", "Exec=gvim -f %F\nTerminal=false\n");
        add("emacs.desktop", "Exec=emacs %F\nTerminal=false\n");
        add("sub/org.gnome.TextEditor.desktop", "Exec=gnome-text-editor %U\n");
        add("nano.desktop", "TryExec=nano\nExec=nano %F\nTerminal=true\n");
    }

    void add(const QString& name, const QByteArray& keys)
    {
        // A name such as "sub/x.desktop" needs its folder first, as opening a file for writing
        // does not create one.
        QDir().mkpath(QFileInfo(m_folder.filePath(name)).absolutePath());
        QFile file(m_folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        // The action group at the end has an Exec line of its own. A reader that does not stop at
        // the next group header would mistake it for the command of the entry.
        file.write("[Desktop Entry]\nType=Application\n" + keys + "\n[Desktop Action New]\nExec=gedit --new\n");
    }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

TEST(TextEditorChoice, theUsersEditorRunsInAWindowOnlyWhenTheDesktopSaysSo)
{
    Applications applications;
    // The space and the apostrophe would break a command joined without quoting. In the table
    // below the command is a list of words, so they appear there unquoted.
    const QString file = QStringLiteral("/home/u/.cache/Quillora/Remote Edits/web1/it's.conf");
    struct Case {
        const char* name;
        QMap<QString, QString> variables;
        std::optional<QString> textHandler;
        std::optional<TextEditorChoice> expected;
    };
    // A variable is split into words and the file is added last, so "gvim -f" gives three words.
    // From a desktop entry, %U turns the file into a URL with the space as %20, while %F leaves it
    // a plain path.
    const Case cases[] = {
        {"a terminal editor in EDITOR", {{"EDITOR", "vim"}}, std::nullopt, TextEditorChoice{Kind::terminal, {"vim", file}}},
        {"VISUAL before EDITOR, a window of its own",
         {{"VISUAL", "gvim -f"}, {"EDITOR", "vim"}},
         std::nullopt,
         TextEditorChoice{Kind::window, {"gvim", "-f", file}}},
        {"a blank VISUAL does not count", {{"VISUAL", "  "}, {"EDITOR", "/usr/bin/nano -w"}}, std::nullopt,
         TextEditorChoice{Kind::terminal, {"/usr/bin/nano", "-w", file}}},
        {"emacs has a window unless told to stay in the terminal", {{"EDITOR", "emacs"}}, std::nullopt,
         TextEditorChoice{Kind::window, {"emacs", file}}},
        {"emacs -nw", {{"EDITOR", "emacs -nw"}}, std::nullopt, TextEditorChoice{Kind::terminal, {"emacs", "-nw", file}}},
        {"a program the desktop does not know needs a terminal", {{"EDITOR", "micro"}}, std::nullopt,
         TextEditorChoice{Kind::terminal, {"micro", file}}},
        {"without either, the plain-text application of the desktop", {}, applications.path("sub/org.gnome.TextEditor.desktop"),
         TextEditorChoice{Kind::window, {"gnome-text-editor", "file:///home/u/.cache/Quillora/Remote%20Edits/web1/it's.conf"}}},
        {"a plain-text application that runs in a terminal", {}, applications.path("nano.desktop"),
         TextEditorChoice{Kind::terminal, {"nano", file}}},
        {"nothing at all", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditorChoice::Sources sources;
        sources.variable = [&](const char* name) { return c.variables.value(QString::fromLatin1(name)); };
        sources.textHandler = [&] { return c.textHandler; };
        sources.applicationFolders = {applications.folder()};
        const std::optional<TextEditorChoice> chosen = TextEditorChoice::choose(file, sources);
        // Both sides agree from here on, so after the continue below both optionals hold a value.
        ASSERT_EQ(chosen.has_value(), c.expected.has_value());
        if (!chosen)
            continue;
        EXPECT_EQ(chosen->kind, c.expected->kind);
        EXPECT_EQ(chosen->command, c.expected->command);
    }
}

TEST(TextEditorChoice, aTerminalEditorGetsANewSessionAndNoEditorIsAFailure)
{
    Applications applications;
    TextEditorChoice::Sources sources;
    QMap<QString, QString> variables{{"EDITOR", "vim"}};
    // The map is captured by reference, so clearing it further down changes what these same
    // sources answer.
    sources.variable = [&](const char* name) { return variables.value(QString::fromLatin1(name)); };
    sources.textHandler = [] { return std::optional<QString>(); };
    sources.applicationFolders = {applications.folder()};
    QStringList sessions;
    // Starts nothing: each request is noted as "name: command line" for the comparison below.
    const auto runInNewSession = [&](const QString& commandLine, const QString& name) { sessions << name + ": " + commandLine; };

    EXPECT_TRUE(RemoteSessionCoordinator::Environment::openInTextEditor("/e/web1/it's here.conf", sources, runInNewSession));
    // A control character of a remote name never reaches the shell as itself.
    EXPECT_TRUE(RemoteSessionCoordinator::Environment::openInTextEditor("/e/web1/a\x1b[31m\n.conf", sources, runInNewSession));
    // The session name keeps the raw control characters, whereas the command line carries them as
    // \033 and \012 inside $'…'.
    EXPECT_EQ(sessions, (QStringList{"it's here.conf: vim '/e/web1/it'\\''s here.conf'",
                                     "a\x1b[31m\n.conf: vim $'/e/web1/a\\033[31m\\012.conf'"}));
    // Without a way to open a session, a terminal editor cannot run.
    EXPECT_FALSE(RemoteSessionCoordinator::Environment::openInTextEditor("/e/a.conf", sources, {}));
    variables.clear();
    EXPECT_FALSE(RemoteSessionCoordinator::Environment::openInTextEditor("/e/a.conf", sources, runInNewSession));
    // Still the two sessions from above: neither of the failed calls reached the callback.
    EXPECT_EQ(sessions.size(), 2);
}

} // namespace
