// The command knowledge that ships in resources/ (commands.json, command_recipes.json,
// semantic_vocabulary.json) judged through the real loaders and search: the files must load,
// everyday "#" requests must find the command people mean, and the documented commands must be
// reachable from a typed line.
#include "support/LogCapture.h"

#include "Platform/Resources.h"
#include "Services/CommandDescriptionService.h"
#include "Services/CommandRecipeService.h"
#include "Services/CommandSearchEngine.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The three services built once over the shipped files; the index is built by the first search.
struct ShippedKnowledge {
    CommandDescriptionService descriptions{Resources::read(QStringLiteral("commands"), QStringLiteral("json"))};
    CommandRecipeService recipes{Resources::read(QStringLiteral("command_recipes"), QStringLiteral("json"))};
    CommandSearchEngine engine{descriptions, recipes,
                               Resources::read(QStringLiteral("semantic_vocabulary"), QStringLiteral("json"))};
};

ShippedKnowledge& shipped()
{
    static ShippedKnowledge knowledge;
    return knowledge;
}

// A result names the intended command when its command line is that command, or starts with it
// followed by a blank ("sudo ss -ltnp" names "sudo ss"; "ssh-keygen" does not name "ssh").
bool names(const QString& commandLine, const QString& command)
{
    return commandLine == command || commandLine.startsWith(command + QLatin1Char(' '));
}

} // namespace

TEST(CommandKnowledge, ShippedFilesLoadWithoutFailure)
{
    LogCapture log;
    ShippedKnowledge knowledge;
    knowledge.engine.search(QStringLiteral("# list files"), 8); // builds the index and normalizer

    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("Could not find"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("Failed to load"))) << line.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded %1 command descriptions").arg(knowledge.descriptions.allCommands().size())));
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded %1 command recipes").arg(knowledge.recipes.recipes().size())));
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded semantic vocabulary with %1 entries").arg(knowledge.engine.vocabulary().size())));
    EXPECT_FALSE(knowledge.descriptions.allCommands().isEmpty());
    EXPECT_FALSE(knowledge.recipes.recipes().isEmpty());
    EXPECT_TRUE(knowledge.engine.isLoaded());
}

TEST(CommandKnowledge, ShippedNamesAreDistinctAndReachable)
{
    // Every name must be findable by the lookup (single blanks, at most four words), and no two
    // names may collide after lower-casing, or one would silently shadow the other.
    QSet<QString> seen;
    for (const CommandDescription& command : shipped().descriptions.allCommands()) {
        SCOPED_TRACE(command.name.toStdString());
        EXPECT_FALSE(command.description.trimmed().isEmpty());
        EXPECT_FALSE(seen.contains(command.name.toLower()));
        seen.insert(command.name.toLower());
        const auto found = shipped().descriptions.descriptionForCommandLine(command.name);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, command.name);
    }
}

struct Request {
    const char* text;
    const char* command; // the command the answer must hold among its first three results
};

void PrintTo(const Request& request, std::ostream* out)
{
    *out << '"' << request.text << '"';
}

// "# kill process on port 8080" is reported as kill_process_on_port_8080.
std::string requestName(const ::testing::TestParamInfo<Request>& info)
{
    std::string name;
    for (const char* c = info.param.text; *c; ++c) {
        const bool alphanumeric = std::isalnum(static_cast<unsigned char>(*c));
        if (alphanumeric)
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

class CommandKnowledgeRequest : public ::testing::TestWithParam<Request> {};

TEST_P(CommandKnowledgeRequest, FindsTheIntendedCommandAmongTheFirstThree)
{
    const Request request = GetParam();
    const QString expected = QString::fromUtf8(request.command);
    const QList<SearchResult> results = shipped().engine.search(QString::fromUtf8(request.text), 8);

    QStringList top;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, results.size()); ++i)
        top.append(results[i].command.name);
    const bool found = std::any_of(top.cbegin(), top.cend(), [&](const QString& name) { return names(name, expected); });
    EXPECT_TRUE(found) << request.text << " -> expected " << request.command << ", got: "
                       << top.join(QStringLiteral(" | ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EverydayRequests, CommandKnowledgeRequest, ::testing::ValuesIn(std::vector<Request>{
    {"# find large files", "find"},
    {"# what is taking up space", "du"},
    {"# show disk usage", "df"},
    {"# how big is this folder", "du"},
    {"# kill process on port 8080", "kill"},
    {"# which process uses port 3000", "sudo lsof"},
    {"# show listening ports", "sudo ss"},
    {"# extract tar.gz", "tar"},
    {"# create a tarball of a folder", "tar"},
    {"# unzip a file", "unzip"},
    {"# undo last commit", "git reset"},
    {"# discard local changes to a file", "git restore"},
    {"# unstage a file", "git restore"},
    {"# change last commit message", "git commit"},
    {"# create a new branch", "git switch"},
    {"# delete remote branch", "git push"},
    {"# stash my changes", "git stash"},
    {"# who changed this line", "git blame"},
    {"# squash commits", "git rebase"},
    {"# recover deleted commit", "git reflog"},
    {"# follow a service log", "journalctl"},
    {"# restart nginx", "sudo systemctl"},
    {"# is nginx running", "systemctl"},
    {"# errors since boot", "journalctl"},
    {"# how do i rmeove a folder", "rm"},
    {"# create nested directories", "mkdir"},
    {"# rename a file", "mv"},
    {"# search text in files", "grep"},
    {"# find and replace text in a file", "sed"},
    {"# count lines in a file", "wc"},
    {"# make a script executable", "chmod"},
    {"# show hidden files", "ls"},
    {"# compare two files", "diff"},
    {"# pretty print json", "jq"},
    {"# kill a process by name", "pkill"},
    {"# which process uses the most memory", "ps"},
    {"# check memory usage", "free"},
    {"# list disks", "lsblk"},
    {"# safely eject usb", "sudo umount"},
    {"# write iso to usb", "sudo dd"},
    {"# install a package", "sudo apt"},
    {"# update all packages", "sudo apt"},
    {"# which package owns a file", "dpkg"},
    {"# what is my ip address", "ip"},
    {"# dns lookup for a domain", "dig"},
    {"# download a file", "curl"},
    {"# generate ssh key", "ssh-keygen"},
    {"# copy file to server", "scp"},
    {"# sync two folders", "rsync"},
    {"# remote host identification has changed", "ssh-keygen"},
    {"# list docker containers", "docker ps"},
    {"# shell into a docker container", "docker exec"},
    {"# clean up docker images", "docker system"},
    {"# list pods", "kubectl get"},
    {"# restart deployment", "kubectl rollout"},
    {"# create python virtual environment", "python3"},
    {"# install requirements", "pip"},
    {"# start a simple web server", "python3"},
    {"# set environment variable", "export"},
    {"# schedule a cron job", "crontab"},
    {"# open a file with default app", "xdg-open"},
    {"# copy to clipboard", "xclip"},
    {"# add user to docker group", "sudo usermod"},
    {"# repeat a command every 5 seconds", "watch"},
    {"# tail a log file", "tail"},
    {"# convert windows line endings", "dos2unix"},
    {"# check ssl certificate expiry", "openssl"},
    // Families of requests the knowledge once answered badly or not at all.
    {"# see the last commits", "git log"},
    {"# recent git history", "git log"},
    {"# all accounts on the server", "getent"},
    {"# show all unix groups", "getent"},
    {"# how much swap is used", "swapon"},
    {"# list installed python packages", "pip"},
    {"# python libraries installed", "pip"},
    {"# lines shared by two files", "comm"},
    {"# reload .zshrc", "source"},
    {"# refresh shell config after editing", "source"},
    {"# nvidia card temperature", "nvidia-smi"},
    {"# what gpu do i have", "lspci"},
    {"# how long has the system been up", "uptime"},
    {"# discard edits to one file in git", "git restore"},
}), requestName);

// Requests that ask for nothing to be deleted, discarded, killed, pruned or vacuumed: no row
// that does so may appear among the eight the panel shows.
class HarmlessRequest : public ::testing::TestWithParam<const char*> {};

TEST_P(HarmlessRequest, OffersNoDestructiveRow)
{
    const QList<SearchResult> results = shipped().engine.search(QString::fromUtf8(GetParam()), 8);
    EXPECT_FALSE(results.isEmpty()) << GetParam();
    for (const SearchResult& result : results)
        EXPECT_FALSE(result.command.isDestructive()) << GetParam() << " offers " << result.command.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EverydayRequests, HarmlessRequest, ::testing::Values(
    "# how long has the system been up",
    "# how much free disk space do i have",
    "# which process is listening on port 8080",
    "# port already in use",
    "# search text in all files recursively",
    "# see the last commits",
    "# change to home directory",
    "# how big is this folder",
    "# find large files",
    "# find files older than 30 days",
    "# find empty folders",
    "# show hidden files",
    "# show docker disk usage",
    "# list docker containers",
    "# show the diff of my changes",
    "# show commit history of a file",
    "# what changed in the last commit",
    "# list branches",
    "# list installed packages",
    "# which process uses the most memory",
    "# show journal logs of a service",
    "# how big are the system logs",
    "# list users on this machine",
    "# show running processes",
    "# what is my ip address",
    "# show free space on all drives",
    "# what is in this archive",
    "# show the stash list",
    "# stop a service from starting at boot"),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name;
    });

TEST(CommandKnowledge, DocumentedCommandsShowTheirUsageForATypedLine)
{
    // The commands whose documentation panel shows usage, options and examples.
    const char* const documented[] = {
        "ls", "cd", "pwd", "cp", "mv", "rm", "mkdir", "rmdir", "touch", "ln", "cat", "less", "head",
        "tail", "wc", "sort", "uniq", "cut", "tr", "tee", "chmod", "chown", "stat", "file", "find",
        "xargs", "grep", "sed", "awk", "diff", "tree", "du", "df", "basename", "dirname", "realpath",
        "readlink", "echo", "printf", "date", "sleep", "env", "export", "alias", "which", "history",
        "watch", "timeout", "jq", "md5sum", "sha256sum", "base64", "ncdu", "rg", "shred", "split", "dd",
        "truncate", "tar", "gzip", "gunzip", "xz", "zstd", "zip", "unzip", "7z", "ps", "top", "htop",
        "kill", "killall", "pkill", "pgrep", "pidof", "lsof", "fuser", "nice", "renice", "nohup", "jobs",
        "fg", "bg", "free", "uptime", "vmstat", "strace", "dmesg", "lsblk", "mount", "umount", "fdisk",
        "mkfs", "blkid", "fsck", "findmnt", "systemctl", "systemctl status", "systemctl start",
        "systemctl stop", "systemctl restart", "systemctl enable", "systemctl disable", "journalctl",
        "apt", "apt install", "apt remove", "apt update", "apt upgrade", "apt search", "dpkg", "sudo",
        "su", "passwd", "useradd", "usermod", "id", "uname", "crontab", "xdg-open", "shutdown", "tmux",
        "man", "nproc", "lscpu", "ssh", "scp", "sftp", "rsync", "ssh-keygen", "ssh-copy-id", "ssh-add",
        "ip", "ip addr", "ip route", "ss", "ping", "traceroute", "mtr", "dig", "nslookup", "host", "curl",
        "wget", "nc", "nmap", "nmcli", "ufw", "openssl", "tcpdump", "hostname", "git", "git init",
        "git clone", "git status", "git add", "git commit", "git push", "git pull", "git fetch",
        "git branch", "git checkout", "git switch", "git restore", "git merge", "git rebase", "git log",
        "git diff", "git show", "git reset", "git revert", "git stash", "git tag", "git remote",
        "git cherry-pick", "git blame", "git clean", "git config", "git rm", "git mv", "git reflog",
        "git bisect", "git submodule", "git worktree", "docker", "docker run", "docker ps", "docker exec",
        "docker logs", "docker build", "docker images", "docker stop", "docker rm", "docker rmi",
        "docker pull", "docker compose", "docker system prune", "kubectl", "kubectl get",
        "kubectl describe", "kubectl logs", "kubectl exec", "kubectl apply", "kubectl delete",
        "kubectl port-forward", "kubectl config", "kubectl rollout", "kubectl scale", "npm", "npm install",
        "npm run", "npx", "node", "python3", "pip", "cargo", "go", "make", "cmake", "gcc", "gdb",
        "valgrind", "vim", "nano",
    };
    const QSet<QString>& wrappers = CommandDescriptionService::commandWrappers();
    for (const char* name : documented) {
        const QString command = QString::fromUtf8(name);
        // A typed line carries arguments; a wrapper such as sudo is only about itself when bare.
        const QString line = wrappers.contains(command) ? command : command + QStringLiteral(" target.txt");
        SCOPED_TRACE(line.toStdString());
        const auto found = shipped().descriptions.descriptionForCommandLine(line);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, command);
        ASSERT_TRUE(found->usage.has_value());
        EXPECT_FALSE(found->usage->trimmed().isEmpty());
        EXPECT_TRUE(found->options.has_value() && !found->options->isEmpty());
        EXPECT_TRUE(found->examples.has_value() && !found->examples->isEmpty());
    }
}
