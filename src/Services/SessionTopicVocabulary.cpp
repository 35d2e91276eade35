/*
 * Holds the constant texts and word tables behind session topics, together with the rules that map
 * a command to an activity. The table accessors build their container on first use and return a
 * reference to the same object from then on. An activity is found in two steps by the caller:
 * specificActivity() looks at the subcommand, and verbDefaultActivity() supplies the fallback when
 * it returns nothing. The other tables steer which words become a subject and how a tool is named,
 * so one word can matter in several of them.
 */
#include "Services/SessionTopicVocabulary.h"

namespace SessionTopicVocabulary {

namespace {

// One row of display data per activity. The strings are read as Latin-1, so they must stay within
// that character set.
struct ActivityText {
    ActivityClass activity;
    // Must be unique among the rows, because activityFromRawValue() returns the first match.
    const char* rawValue;
    const char* headlineWord;
    const char* tag;
};

// The rows must stand in the order of the enumerators, because textOf() uses the enumerator's
// number as the index. A class added to the enum needs its row at the same position; otherwise
// later classes get the wrong texts or the index runs past the end.
constexpr ActivityText activityTexts[] = {
    {ActivityClass::Reviewing, "reviewing", "Reviewing", "review"},
    {ActivityClass::Committing, "committing", "Committing", "commit"},
    {ActivityClass::Branching, "branching", "Branching", "branch"},
    {ActivityClass::Syncing, "syncing", "Syncing", "sync"},
    {ActivityClass::Merging, "merging", "Merging", "merge"},
    {ActivityClass::Testing, "testing", "Testing", "test"},
    {ActivityClass::Building, "building", "Building", "build"},
    {ActivityClass::Installing, "installing", "Installing", "install"},
    {ActivityClass::Running, "running", "Running", "run"},
    {ActivityClass::Editing, "editing", "Editing", "edit"},
    {ActivityClass::Searching, "searching", "Searching", "search"},
    {ActivityClass::Networking, "networking", "Networking", "net"},
    {ActivityClass::ContainerOps, "containerOps", "Containers", "containers"},
    {ActivityClass::ClusterOps, "clusterOps", "Cluster Ops", "k8s"},
    {ActivityClass::Generic, "generic", "Working On", "shell"},
};

// Reviewing is 0 and Generic is 14, the last of the fifteen rows. The index is not checked, so the
// argument must be one of the declared enumerators.
const ActivityText& textOf(ActivityClass activity)
{
    return activityTexts[static_cast<int>(activity)];
}

// A word given twice is stored once, so repeats in the lists do no harm.
QSet<QString> wordSet(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* word : words)
        set.insert(QString::fromUtf8(word));
    return set;
}

// Splits at blanks alone: quotes stay part of the words, and a tab does not separate them. The
// analyser's own splitting follows shell quoting instead, so the two can disagree on a command
// with quoted blanks.
QStringList wordsOf(const QString& command)
{
    return command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QString rawValue(ActivityClass activity)
{
    return QString::fromLatin1(textOf(activity).rawValue);
}

// The inverse of rawValue(). The comparison is exact and case-sensitive, so "containerOps" is
// found while "containerops" and unknown names give nothing.
std::optional<ActivityClass> activityFromRawValue(const QString& rawValue)
{
    for (const ActivityText& text : activityTexts) {
        if (rawValue == QLatin1String(text.rawValue))
            return text.activity;
    }
    return std::nullopt;
}

// May be more than one word; the analyser puts the noun right after it, as in "Working On Parser".
QString headlineWord(ActivityClass activity)
{
    return QString::fromLatin1(textOf(activity).headlineWord);
}

QString tag(ActivityClass activity)
{
    return QString::fromLatin1(textOf(activity).tag);
}

// Used in two ways: commands starting with one of these words are ignored, and humanize() drops
// name pieces equal to one. Adding a word therefore also removes it from headlines, as "test"
// disappears from "test-utils".
const QSet<QString>& noiseVerbs()
{
    static const QSet<QString> words = wordSet({"ls", "ll", "la", "pwd", "cd", "clear", "exit", "logout", "history", "man", "help",
                                                "which", "whereis", "type", "echo", "printf", "true", "false", "test", "source", "alias",
                                                "unalias", "set", "unset", "export", "sudo"});
    return words;
}

const QHash<QString, ActivityClass>& verbDefaultActivity()
{
    // Built once by the lambda. insert() replaces an existing entry, so a verb listed under two
    // activities would take the later one.
    static const QHash<QString, ActivityClass> table = [] {
        QHash<QString, ActivityClass> result;
        const auto add = [&](ActivityClass activity, std::initializer_list<const char*> verbs) {
            for (const char* verb : verbs)
                result.insert(QString::fromUtf8(verb), activity);
        };
        add(ActivityClass::Testing, {"pytest"});
        // "cargo check" has no finer rule and so counts as Building through this entry.
        add(ActivityClass::Building, {"cargo", "make", "cmake", "xcodebuild"});
        // Other subcommands of these package managers end up here too: "brew list" counts as
        // Installing.
        add(ActivityClass::Installing, {"yarn", "pnpm", "pip", "pip3", "brew", "apt", "apt-get", "yum", "dnf", "pacman"});
        // The fallback for subcommands without a rule, so "go vet" counts as Running while "go
        // test" is decided earlier as Testing.
        add(ActivityClass::Running, {"swift", "npm", "go"});
        // Viewers and file operations count as editing too, so "cat notes" and "vim notes" vote
        // for the same activity.
        add(ActivityClass::Editing, {"vim", "nvim", "nano", "emacs", "code", "mate", "open", "mv", "cp", "rm", "touch", "mkdir", "cat",
                                     "less", "more", "head", "tail"});
        add(ActivityClass::Searching, {"grep", "rg", "ack", "ag", "find", "fd"});
        add(ActivityClass::Networking, {"curl", "wget", "ssh", "scp", "rsync", "ping", "nc", "telnet"});
        add(ActivityClass::ContainerOps, {"docker", "podman", "nerdctl", "docker-compose", "compose"});
        add(ActivityClass::ClusterOps, {"kubectl", "helm", "k9s", "kubectx", "kubens"});
        // Listed although Generic is also the fallback for unknown verbs: being in the table is
        // what keeps isToolSession() from taking git for a tool. "git tag" therefore leads to
        // "Working On".
        add(ActivityClass::Generic, {"git"});
        return result;
    }();
    return table;
}

// Trusts `verb` and does not compare it with the first word of `command`. An empty result means
// "use the default", not "unknown command"; activityOf() then asks verbDefaultActivity().
std::optional<ActivityClass> specificActivity(const QString& verb, const QString& command)
{
    const QStringList words = wordsOf(command);
    // A bare verb has no subcommand to judge, and the guard also protects the access to the second
    // word.
    if (words.size() < 2)
        return std::nullopt;
    const QString second = words[1].toLower();
    // Compares the second word alone, so an option placed before the subcommand hides it: "git -C
    // app commit" matches no rule.
    const auto is = [&](std::initializer_list<const char*> options) {
        return std::any_of(options.begin(), options.end(), [&](const char* option) { return second == QLatin1String(option); });
    };

    if (verb == QLatin1String("git")) {
        // These subcommands count as looking at work even where they can change something, as
        // "stash" and "branch" can.
        if (is({"status", "log", "diff", "show", "blame", "stash", "remote", "branch"}))
            return ActivityClass::Reviewing;
        if (is({"add", "commit", "amend", "cherry-pick"}))
            return ActivityClass::Committing;
        if (is({"checkout", "switch", "rebase", "restore"}))
            return ActivityClass::Branching;
        if (is({"push", "pull", "fetch", "clone"}))
            return ActivityClass::Syncing;
        // "revert" is grouped with "merge" rather than with the committing commands.
        if (is({"merge", "revert"}))
            return ActivityClass::Merging;
        return std::nullopt;
    }
    if (verb == QLatin1String("npm")) {
        if (is({"test"}))
            return ActivityClass::Testing;
        if (is({"install", "i", "add", "ci"}))
            return ActivityClass::Installing;
        // The script name decides: "npm run build" is Building, "npm run lint" is Running. A plain
        // "npm run" is Running as well and must return before the third word is read.
        if (is({"run"})) {
            if (words.size() < 3)
                return ActivityClass::Running;
            const QString script = words[2].toLower();
            if (script == QLatin1String("build") || script == QLatin1String("tsc") || script == QLatin1String("compile"))
                return ActivityClass::Building;
            return ActivityClass::Running;
        }
        return std::nullopt;
    }
    // The three tools share these subcommands but not their fallback: without a match, swift and
    // go become Running and cargo becomes Building.
    if (verb == QLatin1String("swift") || verb == QLatin1String("go") || verb == QLatin1String("cargo")) {
        if (is({"test"}))
            return ActivityClass::Testing;
        if (is({"build"}))
            return ActivityClass::Building;
        if (is({"run"}))
            return ActivityClass::Running;
        // Limited to cargo; "go install x" finds no rule here and falls back to Running.
        if (verb == QLatin1String("cargo") && is({"install"}))
            return ActivityClass::Installing;
        return std::nullopt;
    }
    if ((verb == QLatin1String("pip") || verb == QLatin1String("pip3") || verb == QLatin1String("brew")) && is({"install"}))
        return ActivityClass::Installing;
    return std::nullopt;
}

// Being listed has a second effect in subjectCandidates(): for a verb with an entry, short words
// are kept as subjects. "kubectl logs db" gives "db", but without the entry a two-letter name
// would be skipped.
const QHash<QString, QSet<QString>>& subcommandTokens()
{
    // Several tokens in a row are skipped, which is why resource kinds stand beside the
    // subcommands: "kubectl get pods api" leaves "api". "origin" is in the git set for the same
    // reason, so that "git push origin fix-login" leaves "fix-login" and not the remote's name.
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("git"),
         wordSet({"status", "log", "diff", "show", "blame", "stash", "remote", "branch", "add", "commit", "amend", "cherry-pick", "checkout",
                  "switch", "rebase", "restore", "push", "pull", "fetch", "clone", "merge", "revert", "origin"})},
        {QStringLiteral("npm"), wordSet({"run", "install", "i", "add", "ci", "test", "start", "build"})},
        {QStringLiteral("yarn"), wordSet({"run", "add", "install", "test", "build"})},
        {QStringLiteral("pnpm"), wordSet({"run", "add", "install", "test", "build"})},
        {QStringLiteral("swift"), wordSet({"build", "test", "run", "package"})},
        {QStringLiteral("cargo"), wordSet({"build", "test", "run", "install", "check"})},
        {QStringLiteral("go"), wordSet({"build", "test", "run", "get", "mod"})},
        {QStringLiteral("pip"), wordSet({"install", "uninstall"})},
        {QStringLiteral("pip3"), wordSet({"install", "uninstall"})},
        {QStringLiteral("brew"), wordSet({"install", "uninstall", "upgrade", "update", "info"})},
        {QStringLiteral("docker"), wordSet({"run", "build", "exec", "logs", "ps", "compose", "image", "container", "pull", "push"})},
        {QStringLiteral("podman"), wordSet({"run", "build", "exec", "logs", "ps", "pull", "push"})},
        {QStringLiteral("kubectl"),
         wordSet({"get", "logs", "describe", "apply", "delete", "create", "exec", "rollout", "scale", "port-forward", "edit", "top", "pod",
                  "pods", "svc", "service", "services", "deployment", "deployments", "deploy", "ns", "namespace", "namespaces", "node",
                  "nodes", "cm", "configmap", "secret", "secrets", "ingress", "job", "jobs", "cronjob", "rs", "sts", "statefulset"})},
        {QStringLiteral("helm"), wordSet({"install", "upgrade", "uninstall", "list", "repo"})},
    };
    return table;
}

// Applied after the verb's own subcommands, and just to the words that lead: in "claude fix
// parser" the word "fix" is passed over and "parser" remains. The same word further back, behind
// an option or a real subject, stays a candidate.
const QSet<QString>& genericSubcommandWords()
{
    static const QSet<QString> words = wordSet(
        {"update", "upgrade", "install", "uninstall", "init",    "help",    "version", "login",  "logout", "auth",   "start", "stop",
         "restart", "status", "run",     "serve",     "dev",     "build",   "test",    "list",   "ls",     "show",   "chat",  "config",
         "configure", "set",  "get",     "add",       "remove",  "rm",      "new",     "create", "delete", "open",   "close", "sync",
         "pull",    "push",   "fetch",   "check",     "doctor",  "info",    "clean",   "watch",  "exec",   "shell",  "agent", "prompt",
         "ask",     "code",   "review",  "edit",      "fix",     "plan",    "resume",  "continue", "use",  "switch", "select", "--continue"});
    return words;
}

// Supplies names but does not decide what a tool is: an unlisted "my-tool" can still win as a tool
// and is shown as "My Tool". An entry has no effect while the same verb is in
// verbDefaultActivity(), because isToolSession() turns such verbs away.
const QHash<QString, QString>& toolDisplayNames()
{
    // Keys are lower-cased first words. Several may share a name, but they are voted on separately
    // and the tag keeps the typed word: "python3" shows as "Python" and is tagged "python3".
    static const QHash<QString, QString> names = {
        {QStringLiteral("pi"), QStringLiteral("Pi Agent")},
        {QStringLiteral("claude"), QStringLiteral("Claude Code")},
        {QStringLiteral("codex"), QStringLiteral("Codex")},
        {QStringLiteral("aider"), QStringLiteral("Aider")},
        {QStringLiteral("opencode"), QStringLiteral("OpenCode")},
        {QStringLiteral("gemini"), QStringLiteral("Gemini CLI")},
        {QStringLiteral("copilot"), QStringLiteral("Copilot")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("goose"), QStringLiteral("Goose")},
        {QStringLiteral("amp"), QStringLiteral("Amp")},
        {QStringLiteral("ollama"), QStringLiteral("Ollama")},
        {QStringLiteral("llm"), QStringLiteral("LLM")},
        {QStringLiteral("python"), QStringLiteral("Python")},
        {QStringLiteral("python3"), QStringLiteral("Python")},
        {QStringLiteral("ipython"), QStringLiteral("Python")},
        {QStringLiteral("node"), QStringLiteral("Node")},
        {QStringLiteral("deno"), QStringLiteral("Deno")},
        {QStringLiteral("bun"), QStringLiteral("Bun")},
        {QStringLiteral("irb"), QStringLiteral("Ruby")},
        {QStringLiteral("psql"), QStringLiteral("Postgres")},
        {QStringLiteral("mysql"), QStringLiteral("MySQL")},
        {QStringLiteral("sqlite3"), QStringLiteral("SQLite")},
        {QStringLiteral("redis-cli"), QStringLiteral("Redis")},
        {QStringLiteral("mongosh"), QStringLiteral("MongoDB")},
        {QStringLiteral("tmux"), QStringLiteral("tmux")},
        {QStringLiteral("htop"), QStringLiteral("System Monitor")},
        {QStringLiteral("top"), QStringLiteral("System Monitor")},
        {QStringLiteral("btop"), QStringLiteral("System Monitor")},
        {QStringLiteral("btm"), QStringLiteral("System Monitor")},
        {QStringLiteral("lazygit"), QStringLiteral("Lazygit")},
        {QStringLiteral("nvtop"), QStringLiteral("GPU Monitor")},
    };
    return names;
}

// Serves two purposes: looksLikeSubject() accepts a word with one of these endings as a subject,
// and stripTestPrefix() cuts the ending off. A file with another ending keeps it, so "notes.md"
// becomes "Notes Md" in an activity headline.
const QStringList& sourceExtensions()
{
    // Entries need the leading dot and lower case, because they are compared with the end of a
    // lower-cased name and their length is what gets cut. No entry is the ending of another, since
    // ".tsx" does not end in ".ts", so at most one can match.
    static const QStringList extensions = {QStringLiteral(".swift"), QStringLiteral(".py"), QStringLiteral(".js"), QStringLiteral(".ts"),
                                           QStringLiteral(".tsx"),   QStringLiteral(".jsx"), QStringLiteral(".kt"), QStringLiteral(".java"),
                                           QStringLiteral(".go"),    QStringLiteral(".rb"), QStringLiteral(".rs")};
    return extensions;
}

} // namespace SessionTopicVocabulary
