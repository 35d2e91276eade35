/*
 * Checks that typed SSH settings survive the trip to a key-value store in memory and back. Each
 * test wraps a store in UserDefaults, puts SSHPreferences on top, and compares what the getters
 * return with what the store has saved. Signal spies count changes apart from writes, because an
 * assignment can reach the store without being a change. The per-host list is tested together with
 * the global switch, as both decide whether a host may be integrated.
 */
#include "Services/Remote/SSHPreferences.h"

#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps a plain pointer to the store after ownership has gone to UserDefaults, so a test can look
// at the saved values beneath the preferences. The pointer is valid only as long as defaults
// lives.
struct Fixture {
    explicit Fixture(QVariantMap initial = {})
    {
        auto memory = std::make_unique<MemoryDefaultsStore>(std::move(initial));
        // Taken before the move, which leaves memory null.
        store = memory.get();
        defaults = std::make_unique<UserDefaults>(std::move(memory));
    }
    MemoryDefaultsStore* store = nullptr;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST(SSHPreferences, ReadsDefaultsAndIgnoresValuesOfTheWrongType)
{
    Fixture empty;
    SSHPreferences fresh(*empty.defaults);
    EXPECT_TRUE(fresh.shellIntegrationEnabled());
    EXPECT_TRUE(fresh.offersReconnect());
    EXPECT_EQ(fresh.relaunchBehavior(), SSHRelaunchBehavior::Offer);
    EXPECT_TRUE(fresh.warnsWhenUnresponsive());
    EXPECT_TRUE(fresh.showsHostsInSidebar());
    EXPECT_TRUE(fresh.integrationDisabledHosts().isEmpty());
    EXPECT_EQ(empty.store->saveCount(), 0); // nothing is written at creation

    // Three entries have unusable values and one is sound: "bogus" names no behavior and "no" is a
    // string, so both fall back to their defaults, while the real false is honoured.
    Fixture odd({{QStringLiteral("ssh.relaunchBehavior"), QStringLiteral("bogus")},
                 {QStringLiteral("ssh.offersReconnect"), QStringLiteral("no")},
                 {QStringLiteral("ssh.warnsWhenUnresponsive"), false},
                 {QStringLiteral("ssh.integrationDisabledHosts"), QVariantList{QStringLiteral("a"), qint64(1)}}});
    SSHPreferences prefs(*odd.defaults);
    EXPECT_EQ(prefs.relaunchBehavior(), SSHRelaunchBehavior::Offer);
    EXPECT_TRUE(prefs.offersReconnect());
    EXPECT_FALSE(prefs.warnsWhenUnresponsive());
    // One element that is not a string voids the list, so "a" is not kept either.
    EXPECT_TRUE(prefs.integrationDisabledHosts().isEmpty());

    Fixture stored({{QStringLiteral("ssh.relaunchBehavior"), QStringLiteral("reconnect")},
                    {QStringLiteral("ssh.integrationDisabledHosts"), QVariantList{QStringLiteral("db1"), QStringLiteral("DB1")}}});
    SSHPreferences read(*stored.defaults);
    EXPECT_EQ(read.relaunchBehavior(), SSHRelaunchBehavior::Reconnect);
    // Host names differ by case: both spellings stay, in stored order.
    EXPECT_EQ(read.integrationDisabledHosts(), (QStringList{QStringLiteral("db1"), QStringLiteral("DB1")}));
}

TEST(SSHPreferences, WritesEveryAssignmentAndSignalsRealChanges)
{
    Fixture f;
    SSHPreferences prefs(*f.defaults);
    QSignalSpy changed(&prefs, &SSHPreferences::offersReconnectChanged);

    // True is already the value in force, so no signal comes, yet the store now holds it
    // explicitly.
    prefs.setOffersReconnect(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.store->saved().value(QStringLiteral("ssh.offersReconnect")), QVariant(true));
    prefs.setOffersReconnect(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.store->saved().value(QStringLiteral("ssh.offersReconnect")), QVariant(false));

    prefs.setRelaunchBehavior(SSHRelaunchBehavior::Nothing);
    prefs.setShellIntegrationEnabled(false);
    prefs.setShowsHostsInSidebar(false);
    prefs.setWarnsWhenUnresponsive(false);
    EXPECT_EQ(f.store->saved().value(QStringLiteral("ssh.relaunchBehavior")), QVariant(QStringLiteral("nothing")));

    // A new instance over the same defaults reads everything back.
    SSHPreferences again(*f.defaults);
    EXPECT_FALSE(again.offersReconnect());
    EXPECT_FALSE(again.shellIntegrationEnabled());
    EXPECT_FALSE(again.showsHostsInSidebar());
    EXPECT_FALSE(again.warnsWhenUnresponsive());
    EXPECT_EQ(again.relaunchBehavior(), SSHRelaunchBehavior::Nothing);

    // Checked before the loop, which would pass unnoticed over an empty list.
    EXPECT_EQ(SSHRelaunchBehaviors::all().size(), 3);
    for (const auto behavior : SSHRelaunchBehaviors::all())
        EXPECT_EQ(SSHRelaunchBehaviors::fromRawValue(SSHRelaunchBehaviors::rawValue(behavior)), behavior);
}

TEST(SSHPreferences, SwitchesIntegrationPerHost)
{
    Fixture f;
    SSHPreferences prefs(*f.defaults);
    QSignalSpy hostsChanged(&prefs, &SSHPreferences::integrationDisabledHostsChanged);

    prefs.setIntegration(false, QStringLiteral("db1"));
    // Counted after the first switch-off, so the next check sees just the repeated call.
    const int saves = f.store->saveCount();
    prefs.setIntegration(false, QStringLiteral("db1")); // already off: nothing written
    EXPECT_EQ(f.store->saveCount(), saves);
    prefs.setIntegration(false, QStringLiteral("DB1"));
    EXPECT_EQ(prefs.integrationDisabledHosts(), (QStringList{QStringLiteral("db1"), QStringLiteral("DB1")}));
    // Three calls, two changes: the repeated db1 sends no signal.
    EXPECT_EQ(hostsChanged.count(), 2);
    EXPECT_FALSE(prefs.integrationAllowed(QStringLiteral("db1")));
    EXPECT_TRUE(prefs.integrationAllowed(QStringLiteral("db2")));

    // The global switch wins over the list: db2 is refused while it is off, though never listed,
    // and allowed again afterwards.
    prefs.setShellIntegrationEnabled(false);
    EXPECT_FALSE(prefs.integrationAllowed(QStringLiteral("db2")));
    prefs.setShellIntegrationEnabled(true);
    EXPECT_TRUE(prefs.integrationAllowed(QStringLiteral("db2")));

    // Switching on removes every copy, keeps the order of the rest, and writes even when the
    // host was not listed.
    prefs.setIntegrationDisabledHosts({QStringLiteral("a"), QStringLiteral("db1"), QStringLiteral("b"), QStringLiteral("db1")});
    prefs.setIntegration(true, QStringLiteral("db1"));
    EXPECT_EQ(prefs.integrationDisabledHosts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(f.store->saved().value(QStringLiteral("ssh.integrationDisabledHosts")),
              QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")}));

    Fixture untouched;
    SSHPreferences fresh(*untouched.defaults);
    fresh.setIntegration(true, QStringLiteral("zzz"));
    // The key did not exist before, and a missing key would give an invalid QVariant, so an empty
    // list here proves that a write took place.
    EXPECT_EQ(untouched.store->saved().value(QStringLiteral("ssh.integrationDisabledHosts")), QVariant(QVariantList()));
}
