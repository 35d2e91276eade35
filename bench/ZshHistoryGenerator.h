#pragma once

// A developer's zsh history, made up with a fixed seed: a few dozen tools used with
// Zipf-like frequencies, repeated commands, runs of related commands (edit, build, test,
// commit), branches, paths, hosts and quoted messages. The same seed always gives the same
// lines, so that figures can be compared between runs.

#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace ZshHistoryGenerator {

inline QStringList commands(int count, unsigned seed = 2024)
{
    std::mt19937 random(seed);
    const auto pick = [&](const QStringList& list) { return list[static_cast<int>(random() % static_cast<unsigned>(list.size()))]; };
    // Zipf-like choice: the first entries are much more frequent.
    const auto zipf = [&](const QStringList& list) {
        std::vector<double> weights;
        for (int i = 0; i < list.size(); ++i)
            weights.push_back(1.0 / (i + 1));
        std::discrete_distribution<int> distribution(weights.begin(), weights.end());
        return list[distribution(random)];
    };
    const QStringList branches{"main", "feature/login", "fix/crash-on-start", "develop", "release/2.4", "feature/search"};
    const QStringList files{"src/main.cpp", "src/app.py", "README.md", "Makefile", "src/server.go", "tests/test_api.py", "config.yaml",
                            "docker-compose.yml", "src/utils/helpers.ts", "notes.txt"};
    const QStringList folders{"~/src/quill", "~/src/api", "..", "src", "tests", "~/Downloads", "/var/log", "build", "~/src/web"};
    const QStringList hosts{"prod-web-1", "staging", "db.internal", "build-box", "me@pi.local"};
    const QStringList messages{"\"fix the login redirect\"", "\"add search endpoint\"", "\"update docs\"", "'wip'",
                               "\"bump version to 2.4.1\"", "\"refactor the parser\"", "\"handle empty input\""};
    const QStringList namespaces{"default", "kube-system", "monitoring", "payments"};
    const QStringList patterns{"'TODO'", "\"def main\"", "'^import'", "error", "'connection refused'", "-i timeout"};

    QStringList lines;
    QString branch = branches[0];
    QString file = files[0];
    while (lines.size() < count) {
        // About one command in five is a one-off: a process id, a ticket, a scratch file.
        if (random() % 5 == 0) {
            const QString n = QString::number(1000 + random() % 90000);
            lines.append(pick({"kill " + n, "vim scratch-" + n + ".md", "git checkout -b ticket-" + n,
                               "git commit -m \"fix #" + n + " in the parser\"", "curl -s localhost:8080/api/items/" + n,
                               "ssh deploy@10.0." + QString::number(random() % 256) + "." + QString::number(random() % 256),
                               "python3 scripts/migrate.py --batch " + n, "docker logs " + n.left(4) + "abcd"}));
            continue;
        }
        const QString tool = zipf({"git", "ls", "cd", "vim", "make", "python3", "docker", "kubectl", "grep", "ssh", "npm", "cat",
                                   "tail", "htop", "cargo", "rm", "mkdir", "find", "tar", "curl"});
        QStringList run;
        if (tool == "git") {
            const QString sub = zipf({"status", "diff", "add", "commit", "checkout", "push", "pull", "log", "branch", "stash", "rebase"});
            if (sub == "status" || sub == "diff" || sub == "pull" || sub == "branch" || sub == "stash")
                run << "git " + sub;
            else if (sub == "add")
                run << (random() % 2 ? QStringLiteral("git add .") : "git add " + file);
            else if (sub == "commit")
                run << "git commit -m " + pick(messages);
            else if (sub == "checkout") {
                branch = zipf(branches);
                run << (random() % 5 == 0 ? "git checkout -b " + branch : "git checkout " + branch);
            } else if (sub == "push")
                run << "git push origin " + branch;
            else if (sub == "log")
                run << (random() % 2 ? QStringLiteral("git log --oneline -n 20") : QStringLiteral("git log --graph --oneline"));
            else
                run << "git rebase -i HEAD~" + QString::number(2 + random() % 4);
        } else if (tool == "ls") {
            run << zipf({"ls", "ls -la", "ls -lh", "ls -la " + pick(folders)});
        } else if (tool == "cd") {
            run << "cd " + zipf(folders);
        } else if (tool == "vim") {
            file = zipf(files);
            run << "vim " + file;
            if (random() % 3 == 0)
                run << zipf({"make", "make test", "python3 -m pytest tests/", "cargo build"});
        } else if (tool == "make") {
            run << zipf({"make", "make test", "make clean", "make -j8", "make install", "make 2>&1 | tee build.log"});
        } else if (tool == "python3") {
            run << zipf({"python3 -m pytest tests/", "python3 src/app.py", "python3 -m venv .venv", "python3 -m pip install -r requirements.txt"});
        } else if (tool == "docker") {
            run << zipf({"docker ps", "docker compose up -d", "docker compose logs -f api", "docker images", "docker exec -it api bash",
                         "docker build -t api:latest ."});
        } else if (tool == "kubectl") {
            const QString ns = zipf(namespaces);
            run << zipf({"kubectl get pods -n " + ns, "kubectl logs -f deploy/api -n " + ns, "kubectl describe pod api-0 -n " + ns,
                         "kubectl get svc -n " + ns});
        } else if (tool == "grep") {
            run << "grep -rn " + pick(patterns) + " " + zipf({"src", ".", "tests", "*.py"});
        } else if (tool == "ssh") {
            run << "ssh " + zipf(hosts);
        } else if (tool == "npm") {
            run << zipf({"npm run dev", "npm install", "npm test", "npm run build", "npm run lint -- --fix"});
        } else if (tool == "cat" || tool == "tail") {
            run << (tool == "cat" ? "cat " + zipf(files) : "tail -f " + zipf({"/var/log/syslog", "build.log", "logs/api.log"}));
        } else if (tool == "cargo") {
            run << zipf({"cargo build", "cargo test", "cargo run --release", "cargo clippy"});
        } else if (tool == "find") {
            run << zipf({"find . -name '*.py'", "find . -type f -name \"*.log\" -delete", "find src -name '*.cpp'"});
        } else if (tool == "tar") {
            run << zipf({"tar -xzf release.tar.gz", "tar -czf backup.tar.gz src/", "tar -tf release.tar.gz"});
        } else if (tool == "curl") {
            run << zipf({"curl -s localhost:8080/health", "curl -X POST -H 'Content-Type: application/json' -d '{}' localhost:8080/api",
                         "curl -O https://example.com/file.zip"});
        } else if (tool == "mkdir") {
            run << "mkdir -p " + zipf({"build", "tmp", "src/components", "logs"});
        } else if (tool == "rm") {
            run << zipf({"rm -rf build", "rm -rf node_modules", "rm notes.txt"});
        } else {
            run << tool;
        }
        for (const QString& line : run) {
            if (lines.size() < count)
                lines.append(line);
        }
    }
    return lines;
}

} // namespace ZshHistoryGenerator
