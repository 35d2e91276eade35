#include "Services/Remote/NestedShellLauncher.h"

#include <gtest/gtest.h>

namespace {

TEST(NestedShellLauncher, namesTheShellACommandLineOpens)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"ssh deploy@host", QStringLiteral("deploy@host")},
        {"ssh -p 2200 host", QStringLiteral("host")},
        {"ssh host ls", std::nullopt},
        {"ssh -N host", std::nullopt},
        {"sudo -i", QStringLiteral("root")},
        {"sudo -s", QStringLiteral("root")},
        {"sudo --login", QStringLiteral("root")},
        {"doas -s", QStringLiteral("root")},
        {"sudo -iE", QStringLiteral("root")},
        {"sudo -u deploy -i", QStringLiteral("deploy")},
        {"sudo --user=deploy -s", QStringLiteral("deploy")},
        {"sudo -nH", std::nullopt},
        {"sudo", std::nullopt},
        {"sudo -u", std::nullopt},
        {"sudo bash", QStringLiteral("root")},
        {"sudo bash script", std::nullopt},
        {"sudo -u builder zsh -c ls", std::nullopt},
        {"sudo vim file", std::nullopt},
        {"sudo su", QStringLiteral("root")},
        {"sudo su - deploy", QStringLiteral("deploy")},
        {"sudo -u builder su", QStringLiteral("root")},
        {"sudo su -c cmd", QStringLiteral("root")},
        {"su", QStringLiteral("root")},
        {"su -", QStringLiteral("root")},
        {"su -l deploy", QStringLiteral("deploy")},
        {"su -s /bin/zsh deploy", QStringLiteral("deploy")},
        {"su deploy -c ls", std::nullopt},
        {"su --command=ls", std::nullopt},
        {"docker exec -it web bash", QStringLiteral("web")},
        {"docker exec -it -u root web sh", QStringLiteral("web")},
        {"kubectl exec -it api -- /bin/sh", QStringLiteral("api")},
        {"docker exec web bash", std::nullopt},
        {"docker run -it ubuntu bash", std::nullopt},
        {"podman exec -t bash", QStringLiteral("podman")},
        {"bash", QStringLiteral("bash")},
        {"zsh -l", QStringLiteral("zsh")},
        {"/usr/local/bin/fish", QStringLiteral("fish")},
        {"bash -lc make", std::nullopt},
        {"sh script.sh", std::nullopt},
        {"FOO=1 sudo -i", QStringLiteral("root")},
        {"exec zsh", QStringLiteral("zsh")},
        {"Bash", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(NestedShellLauncher::describe(QString::fromUtf8(line)), expected) << line;
}

} // namespace
