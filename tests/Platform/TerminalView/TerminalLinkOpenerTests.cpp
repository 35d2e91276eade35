#include "Platform/TerminalView/TerminalLinkOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(TerminalLinkOpener, OnlySchemesThatShowSomethingAreOpened)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/a?b=1", true},
        {"http://example.org", true},
        {"ftp://example.org/file", true},
        {"mailto:someone@example.org", true},
        {"file:///home/me/notes.txt", true},
        {"file://localhost/tmp/x", true},
        {"file://otherhost/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ssh://example.org", false},
        {"x-scheme-handler:run", false},
        {"/etc/passwd", false},
        {"--help", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [address, openable] : cases)
        EXPECT_EQ(TerminalLinkOpener::isOpenable(address), openable) << address;
}

// xdg-open gets the address as one encoded argument; a refused address starts nothing.
TEST(TerminalLinkOpener, HandsTheAddressToXdgOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("opened"));
    QFile script(folder.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8() + ':' + path);

    EXPECT_FALSE(TerminalLinkOpener::open("javascript:alert(1)"));
    EXPECT_FALSE(TerminalLinkOpener::open("https://example.org/not encoded")) << "addresses must be URIs";
    EXPECT_TRUE(TerminalLinkOpener::open("https://example.org/x;$(id)%20y"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 10000));
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("https://example.org/x;$(id)%20y|")) << "one argument, never a shell";
    qputenv("PATH", path);
}
