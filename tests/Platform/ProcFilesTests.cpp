#include "Platform/ProcFiles.h"
#include "Platform/ProcessInspection.h"
#include "Platform/ProcessTable.h"

#include <gtest/gtest.h>

#include <QMap>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct StatCase {
    const char* name;
    const char* text;
    bool valid;
    pid_t pid, parent, group;
    std::uint64_t user, system;
};

void PrintTo(const StatCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatParsing : public testing::TestWithParam<StatCase> {};

TEST_P(StatParsing, ReadsTheFieldsAfterTheLastParenthesis)
{
    const StatCase& c = GetParam();
    const std::optional<ProcFiles::Stat> stat = ProcFiles::parseStat(QByteArray(c.text));
    ASSERT_EQ(stat.has_value(), c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(stat->pid, c.pid);
    EXPECT_EQ(stat->parent, c.parent);
    EXPECT_EQ(stat->processGroup, c.group);
    EXPECT_EQ(stat->userTicks, c.user);
    EXPECT_EQ(stat->systemTicks, c.system);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StatParsing,
    testing::Values(
        StatCase{"plain", "1234 (zsh) S 1200 1234 1234 34816 1240 4194560 2417 9512 0 0 17 9 12 4 20 0 1 0 915 0 0\n", true,
                 1234, 1200, 1234, 17, 9},
        StatCase{"spacesAndParentheses", "77 (my (odd) prog) R 1 77 77 0 -1 4194304 1 0 0 0 250 31 0 0 20 0 1 0 5 0 0",
                 true, 77, 1, 77, 250, 31},
        StatCase{"closingParenthesisLast", "8 (a) b)) S 2 0 0 0 -1 0 0 0 0 0 3 4 0 0", true, 8, 2, 0, 3, 4},
        StatCase{"noProcessGroupYet", "9 (x) S 1 -1 -1 0 -1 0 0 0 0 0 5 6 0 0", true, 9, 1, 0, 5, 6},
        StatCase{"truncated", "1234 (zsh) S 1200 1234", false, 0, 0, 0, 0, 0},
        StatCase{"noName", "1234 zsh S 1 2 3 4 5 6 7 8 9 10 11 12 13", false, 0, 0, 0, 0, 0},
        StatCase{"notANumber", "12 (x) S 1 1 1 0 -1 0 0 0 0 0 1x 2 0 0", false, 0, 0, 0, 0, 0},
        StatCase{"empty", "", false, 0, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<StatCase>& info) { return std::string(info.param.name); });

TEST(StatusMemory, FootprintIsAnonymousSharedAndSwappedElseResident)
{
    const QByteArray full = "Name:\tzsh\nVmRSS:\t    5120 kB\nRssAnon:\t    2048 kB\nRssFile:\t 3000 kB\n"
                            "RssShmem:\t      16 kB\nVmSwap:\t     100 kB\n";
    const ProcFiles::StatusMemory memory = ProcFiles::parseStatusMemory(full);
    EXPECT_EQ(memory.residentBytes, 5120u * 1024);
    EXPECT_EQ(memory.footprintBytes(), (2048u + 16 + 100) * 1024);

    // An older kernel without the split: the resident size stands in.
    const ProcFiles::StatusMemory old = ProcFiles::parseStatusMemory("VmRSS:\t  800 kB\n");
    EXPECT_FALSE(old.footprintBytes());
    EXPECT_EQ(old.residentBytes, 800u * 1024);

    // A kernel thread reports none of them; a malformed value is ignored.
    EXPECT_FALSE(ProcFiles::parseStatusMemory("Name:\tkworker/0:1\nState:\tI (idle)\n").residentBytes);
    EXPECT_FALSE(ProcFiles::parseStatusMemory("VmRSS:\t12x kB\n").residentBytes);
}

TEST(PidList, ReadsChildrenLists)
{
    EXPECT_EQ(ProcFiles::parsePidList("4100 4101 4230 "), (QList<pid_t>{4100, 4101, 4230}));
    EXPECT_EQ(ProcFiles::parsePidList(""), QList<pid_t>{});
    EXPECT_EQ(ProcFiles::parsePidList("12 x 0 -3 13\n"), (QList<pid_t>{12, 13}));
}

// Rows as a little-endian machine's kernel prints them.
const QByteArray tcp4Table =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:2D2F 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 51001 1 0 100 0 0 10 0\n"
    "   1: 0100007F:C350 0100007F:2D2F 01 00000000:00000000 00:00000000 00000000  1000        0 51002 1 0 20 4 30 10 -1\n"
    "   2: 0A00000A:C351 0A01A8C0:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 51003 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:C352 0200007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 51004 1 0 20 4 30 10 -1\n"
    "   4: 0100007F:C353 0100007F:2D2F 06 00000000:00000000 03:00000FA0 00000000     0        0 0 3 0\n"
    "   5: garbage\n";

const QByteArray tcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 61001 1 0 100 0 0 10 0\n"
    "   1: 00000000000000000000000001000000:D431 00000000000000000000000001000000:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 61002 1 0 20 4 30 10 -1\n"
    "   2: 0000000000000000FFFF00000100007F:D432 0000000000000000FFFF00000100007F:2D2F 01 00000000:00000000 00:00000000 00000000  1000        0 61003 1 0 20 4 30 10 -1\n"
    "   3: 0000000000000000FFFF00000100007F:D433 0000000000000000FFFF00000A00000A:2D2F 01 00000000:00000000 00:00000000 00000000  1000        0 61004 1 0 20 4 30 10 -1\n"
    "   4: 00000000000000000000000001000000:D434 00000000000000000000000002000000:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 61005 1 0 20 4 30 10 -1\n";

TEST(TcpTable, ReadsIPv4Rows)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        GTEST_SKIP() << "the fixtures are in little-endian word order";
    const QList<ProcFiles::TcpEntry> rows = ProcFiles::parseTcpTable(tcp4Table, false);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].state, ProcFiles::TcpEntry::listen);
    EXPECT_EQ(rows[0].localPort, 11567);
    EXPECT_EQ(rows[0].inode, 51001u);
    EXPECT_EQ(rows[1].state, ProcFiles::TcpEntry::established);
    EXPECT_EQ(rows[1].localPort, 50000);
    EXPECT_EQ(rows[1].remotePort, 11567);
    EXPECT_TRUE(rows[1].remoteIsLoopback());
    EXPECT_FALSE(rows[2].remoteIsLoopback()) << "192.168.1.10";
    EXPECT_TRUE(rows[3].remoteIsLoopback()) << "127.0.0.2";
    EXPECT_EQ(rows[4].inode, 0u);
}

TEST(TcpTable, ReadsIPv6RowsWithMappedAndLoopbackAddresses)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        GTEST_SKIP() << "the fixtures are in little-endian word order";
    const QList<ProcFiles::TcpEntry> rows = ProcFiles::parseTcpTable(tcp6Table, true);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].state, ProcFiles::TcpEntry::listen);
    EXPECT_EQ(rows[0].localPort, 8080);
    EXPECT_TRUE(rows[1].remoteIsLoopback()) << "::1";
    EXPECT_TRUE(rows[2].remoteIsLoopback()) << "::ffff:127.0.0.1";
    EXPECT_FALSE(rows[3].remoteIsLoopback()) << "::ffff:10.0.0.10";
    EXPECT_FALSE(rows[4].remoteIsLoopback()) << "::2";
    EXPECT_EQ(rows[2].remotePort, 11567);
}

TEST(SocketLinks, OnlySocketLinksHaveInodes)
{
    EXPECT_EQ(ProcFiles::socketInode("socket:[51002]"), 51002u);
    EXPECT_FALSE(ProcFiles::socketInode("pipe:[51002]"));
    EXPECT_FALSE(ProcFiles::socketInode("/dev/pts/3"));
    EXPECT_FALSE(ProcFiles::socketInode("socket:[]"));
    EXPECT_FALSE(ProcFiles::socketInode("socket:[12x]"));
}

TEST(ProcessInspection, TicksBecomeNanoseconds)
{
    EXPECT_EQ(ProcessInspection::nanoseconds(3, 100), 30'000'000u);
    EXPECT_EQ(ProcessInspection::nanoseconds(1, 3), 333'333'333u);
    EXPECT_EQ(ProcessInspection::nanoseconds(2, 3), 666'666'667u);
    EXPECT_EQ(ProcessInspection::nanoseconds(7, 0), 7u);
}

// A real child in its own process group, stopped by pid at the end.
class ChildProcess {
public:
    explicit ChildProcess(bool ownGroup)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (ownGroup)
                ::setpgid(0, 0);
            for (;;)
                ::pause();
        }
        if (ownGroup)
            ::setpgid(m_pid, m_pid);
    }
    ~ChildProcess() { end(); }
    void end()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

TEST(ProcessInspection, ReadsLiveProcesses)
{
    const std::optional<ProcessSnapshot> own = ProcessInspection::snapshot(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pid, ::getpid());
    EXPECT_GT(own->memoryBytes, 0u);

    ChildProcess child(true);
    ChildProcess second(false);
    EXPECT_TRUE(ProcessInspection::childPIDs(::getpid()).contains(child.pid()));
    EXPECT_TRUE(ProcessInspection::childPIDs(::getpid()).contains(second.pid()));
    EXPECT_EQ(ProcessTable::children(::getpid()), ProcessTable::children(::getpid()));
    EXPECT_TRUE(ProcessTable::children(::getpid()).contains(child.pid()));
    // The child leads its own group alone; the second child shares ours.
    EXPECT_TRUE(ProcessInspection::sameProcessGroupPIDs(child.pid()).isEmpty());
    EXPECT_EQ(ProcessTable::processGroup(child.pid()), child.pid());
    EXPECT_TRUE(ProcessInspection::sameProcessGroupPIDs(::getpid()).contains(second.pid()));
    EXPECT_FALSE(ProcessInspection::sameProcessGroupPIDs(::getpid()).contains(::getpid()));
}

TEST(ProcessInspection, AMissingProcessGivesNothing)
{
    ChildProcess gone(false);
    const pid_t pid = gone.pid();
    gone.end();
    EXPECT_FALSE(ProcessInspection::snapshot(pid));
    EXPECT_TRUE(ProcessInspection::childPIDs(pid).isEmpty());
    EXPECT_TRUE(ProcessInspection::sameProcessGroupPIDs(pid).isEmpty());
    EXPECT_TRUE(ProcessTable::members(0).isEmpty());
    EXPECT_TRUE(ProcessTable::children(-1).isEmpty());
}

} // namespace

#include "Platform/ProcessGroupCache.h"

namespace {

TEST(ProcessGroupCache, ScansAGroupAtMostEveryFiveSecondsAndChecksItsMembersInBetween)
{
    double uptime = 50;
    QMap<pid_t, pid_t> groups{{10, 10}, {11, 10}, {12, 10}, {20, 20}};
    ProcessGroupCache::Table table;
    table.groupOf = [&](pid_t pid) -> std::optional<pid_t> {
        if (!groups.contains(pid))
            return std::nullopt;
        return groups.value(pid);
    };
    table.members = [&](pid_t group) {
        QList<pid_t> found;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            if (it.value() == group)
                found.append(it.key());
        }
        return found;
    };
    ProcessGroupCache cache([&] { return uptime; }, table);
    EXPECT_EQ(cache.sameProcessGroupPIDs(10), (QList<pid_t>{11, 12}));
    EXPECT_EQ(cache.scanCount(), 1);
    // Between scans: a member that ended or left drops out; a newcomer waits for the next scan.
    groups.remove(11);
    groups[12] = 20;
    groups[13] = 10;
    uptime = 54.9;
    EXPECT_TRUE(cache.sameProcessGroupPIDs(10).isEmpty());
    EXPECT_EQ(cache.scanCount(), 1);
    uptime = 55;
    EXPECT_EQ(cache.sameProcessGroupPIDs(10), QList<pid_t>{13});
    EXPECT_EQ(cache.scanCount(), 2);
    // A process that cannot be read, or has no group, has no fellow members.
    EXPECT_TRUE(cache.sameProcessGroupPIDs(99).isEmpty());
    groups[30] = 0;
    EXPECT_TRUE(cache.sameProcessGroupPIDs(30).isEmpty());
    EXPECT_EQ(cache.scanCount(), 2);
}

} // namespace
