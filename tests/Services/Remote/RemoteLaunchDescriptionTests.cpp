/*
 * Checks how a remote connection is described from up to three inputs: the line the user typed,
 * the ssh process arguments and the arguments of the program that launched ssh. A table runs
 * describe() over combinations of the three and compares name, command and destination as one
 * value. The other tests take the gcloud command parser by itself and the JSON form of a
 * description, where a round trip must give back an equal value.
 */
#include "Models/RemoteLaunchDescription.h"
#include "Services/Remote/GcloudSSHCommand.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// One row of the table. An absent input and an empty one are different cases, so the fields are
// optionals, and an absent expected value means that describe() must return nothing.
struct DescribeCase {
    const char* label;
    std::optional<QString> typed;
    std::optional<QStringList> sshArguments;
    std::optional<QStringList> launcherArguments;
    std::optional<RemoteLaunchDescription> expected;
};

// Leaving out the destination gives nullopt, so a row built with two arguments also asserts that
// no destination is reported.
RemoteLaunchDescription described(const QString& name, const QString& command, std::optional<QString> destination = {})
{
    return {name, command, std::move(destination)};
}

TEST(RemoteLaunchDescription, describesTypedLinesProcessArgumentsAndLaunchers)
{
    // The gcloud tool seen as a process: an interpreter and a script path come before the real
    // arguments. The row that uses it expects both to be replaced by a plain "gcloud" in the
    // command.
    const QStringList gcloudLauncher{"/usr/bin/python3", "/opt/google-cloud-sdk/lib/gcloud.py", "compute", "ssh", "vm1",
                                     "--zone", "z1"};
    // Name and command come from the typed line where that is usable, the destination from the ssh
    // process where there is one. For example, "ssh db1" with the process arguments "-l builder
    // db1" keeps the name db1 but gives builder@db1. A typed gcloud line alone yields no
    // destination, because it names an instance and not an address.
    const DescribeCase cases[] = {
        {"ssh with a port", "ssh -p 2222 deploy@db1", std::nullopt, std::nullopt,
         described("deploy@db1", "ssh -p 2222 deploy@db1", "deploy@db1:2222")},
        {"process destination wins", "ssh db1", QStringList{"ssh", "-l", "builder", "db1"}, std::nullopt,
         described("db1", "ssh db1", "builder@db1")},
        {"gcloud with user", "gcloud compute ssh deploy@vm1 --zone z1", std::nullopt, std::nullopt,
         described("deploy@vm1", "gcloud compute ssh deploy@vm1 --zone z1")},
        {"gcloud value flag before instance", "gcloud compute ssh --zone z1 vm1", QStringList{"ssh", "-t", "10.0.0.5"},
         std::nullopt, described("vm1", "gcloud compute ssh --zone z1 vm1", "10.0.0.5")},
        {"cloud shell", "gcloud cloud-shell ssh", std::nullopt, std::nullopt,
         described("Cloud Shell", "gcloud cloud-shell ssh")},
        {"global flag before the group is no gcloud command", "gcloud --project p compute ssh vm1", std::nullopt,
         std::nullopt, described("gcloud --project p compute ssh vm1", "gcloud --project p compute ssh vm1")},
        {"mosh with a separate port value", "mosh -p 60001 host", std::nullopt, std::nullopt,
         described("60001", "mosh -p 60001 host")},
        {"mosh", "  mosh host\n", std::nullopt, std::nullopt, described("host", "mosh host")},
        {"gcloud launcher without a typed line", std::nullopt, QStringList{"ssh", "-t", "vm1.internal"}, gcloudLauncher,
         described("vm1", "gcloud compute ssh vm1 --zone z1", "vm1.internal")},
        {"argument vector quoted", QString(), QStringList{"ssh", "-i", "/home/u/my key", "host"}, std::nullopt,
         described("host", "ssh -i '/home/u/my key' host", "host")},
        {"alias keeps the typed line", "myalias", QStringList{"ssh", "host"}, std::nullopt,
         described("host", "myalias", "host")},
        {"any other command", "make deploy", std::nullopt, std::nullopt, described("make deploy", "make deploy")},
        {"blanks only", "   ", std::nullopt, std::nullopt, std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"sshpass password is not kept", "sshpass -p hunter2 ssh deploy@db1",
         QStringList{"ssh", "deploy@db1"}, std::nullopt, described("deploy@db1", "ssh deploy@db1", "deploy@db1")},
        {"sshpass password without process", "sshpass -phunter2 ssh db1", std::nullopt, std::nullopt,
         described("ssh db1", "ssh db1")},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the label tells
    // which row failed.
    for (const DescribeCase& c : cases) {
        EXPECT_EQ(RemoteLaunchDescription::describe(c.typed, c.sshArguments, c.launcherArguments), c.expected)
            << c.label;
    }
}

TEST(RemoteLaunchDescription, gcloudCommandsRebuildTheirLineAndName)
{
    // The line starts with a variable assignment and a full path, and the rebuilt command below
    // has neither.
    const auto command = GcloudSSHCommand::parse(QStringLiteral("CLOUDSDK_CORE_PROJECT=p /usr/bin/gcloud compute ssh "
                                                                "--ssh-flag='-L 80:localhost:80' a@b@vm2"));
    ASSERT_TRUE(command);
    // The target is split at its last "@", so a user name may itself contain one: "a@b@vm2" is
    // user "a@b" on "vm2".
    EXPECT_EQ(command->user, QStringLiteral("a@b"));
    EXPECT_EQ(command->instance, QStringLiteral("vm2"));
    EXPECT_EQ(command->displayName(), QStringLiteral("a@b@vm2"));
    // The quotes now enclose the whole word instead of only the flag's value. A shell reads both
    // spellings as the same single argument.
    EXPECT_EQ(command->commandLine(), QStringLiteral("gcloud compute ssh '--ssh-flag=-L 80:localhost:80' a@b@vm2"));

    EXPECT_FALSE(GcloudSSHCommand::parse(QStringLiteral("gcloud compute instances list")));
    EXPECT_FALSE(GcloudSSHCommand::parse(QStringLiteral("gcloud ssh vm")));            // ssh first
    EXPECT_FALSE(GcloudSSHCommand::parse(QStringLiteral("gcloud storage ssh vm")));    // unknown group
    EXPECT_FALSE(GcloudSSHCommand::parse(QStringLiteral("gcloud compute ssh -- vm"))); // "--" ends the search
    // "z1" is taken as the value of --zone, which leaves no instance, so the parse fails.
    EXPECT_FALSE(GcloudSSHCommand::parse(QStringLiteral("gcloud compute ssh --zone z1")));
    // "0" belongs to --worker and must not be mistaken for the instance.
    const auto tpu = GcloudSSHCommand::parse(QStringLiteral("gcloud compute tpus tpu-vm ssh --worker 0 tpu1"));
    ASSERT_TRUE(tpu);
    EXPECT_EQ(tpu->instance, QStringLiteral("tpu1"));
    // Cloud Shell takes no instance argument, so a fixed name fills the field.
    EXPECT_EQ(GcloudSSHCommand::parse(QStringList{"gcloud", "cloud-shell", "ssh", "--authorize-session"})->instance,
              QStringLiteral("Cloud Shell"));
}

TEST(RemoteLaunchDescription, roundTripsThroughJson)
{
    const RemoteLaunchDescription full{"deploy@db1", "ssh -p 2222 deploy@db1", QStringLiteral("deploy@db1:2222")};
    EXPECT_EQ(RemoteLaunchDescription::fromJson(full.toJson()), full);
    const RemoteLaunchDescription bare{"db1", "ssh db1", std::nullopt};
    // An absent destination leaves its key out altogether, and reading must turn the missing key
    // back into nullopt.
    EXPECT_FALSE(bare.toJson().contains("destination"));
    EXPECT_EQ(RemoteLaunchDescription::fromJson(bare.toJson()), bare);
    // Both name and command are required, and a value of the wrong type counts as missing: the
    // number 3 isn't converted to text.
    EXPECT_FALSE(RemoteLaunchDescription::fromJson(QJsonObject{{"displayName", "db1"}}));
    EXPECT_FALSE(RemoteLaunchDescription::fromJson(QJsonObject{{"displayName", 3}, {"launchCommand", "ssh db1"}}));
    // Equal values must hash alike, or a QHash or QSet would not find them again.
    EXPECT_EQ(qHash(full), qHash(RemoteLaunchDescription(full)));
}

} // namespace
