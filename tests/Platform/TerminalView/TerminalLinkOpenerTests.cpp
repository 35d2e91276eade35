#include "Platform/TerminalView/TerminalLinkOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Web pages and e-mail open at once; every other address asks first, and so does a link whose
// text names another address than the one it opens; what is no absolute URI never opens.
TEST(TerminalLinkOpener, WebAndMailOpenAtOnceOtherAddressesAskFirst)
{
    using D = TerminalLinkOpener::Decision;
    struct Case {
        const char* address;
        const char* text;
        D decision;
    };
    const Case cases[] = {
        {"https://example.org/a?b=1", "the docs", D::open},
        {"http://example.org", "http://example.org", D::open},
        {"https://www.Example.org/docs/index.html", "example.org/docs", D::open},
        {"https://example.org/docs", "See https://EXAMPLE.org/docs.", D::open},
        {"https://xn--exmple-cua.org/", "https://ex\u00e4mple.org", D::open},
        {"mailto:someone@example.org", "someone@example.org", D::open},
        {"mailto:someone@example.org?subject=hi", "Write to us", D::open},
        {"https://github.com/x/y/blob/main/README.md", "README.md", D::open},
        {"https://example.org/v1.2", "v1.2", D::open},
        // The text names another address.
        {"https://evil.example/x", "https://example.org/docs", D::confirm},
        {"https://evil.example/x", "www.example.org", D::confirm},
        {"https://evil.example/x", "example.org/login", D::confirm},
        {"https://example.org.evil.example/", "https://example.org", D::confirm},
        {"https://xn--pypal-4ve.com/", "https://paypal.com", D::confirm},
        {"mailto:eve@evil.example", "someone@example.org", D::confirm},
        {"mailto:eve@evil.example", "mailto:someone@example.org", D::confirm},
        // Other schemes.
        {"file:///home/me/burn", "https://example.org/docs", D::confirm},
        {"file:///home/me/notes.txt", "notes.txt", D::confirm},
        {"file://otherhost/etc/passwd", "passwd", D::confirm},
        {"ftp://example.org/file", "file", D::confirm},
        {"ssh://example.org", "example", D::confirm},
        {"x-scheme-handler:run", "run", D::confirm},
        {"javascript:alert(1)", "click", D::confirm},
        // Not an absolute URI, or nothing to open.
        {"/etc/passwd", "passwd", D::refuse},
        {"--help", "help", D::refuse},
        {"https://", "x", D::refuse},
        {"https://example.org/not encoded", "x", D::refuse},
        {"mailto:", "x", D::refuse},
        {"", "x", D::refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalLinkOpener::decide(c.address, QString::fromUtf8(c.text)), c.decision) << c.address << " / " << c.text;
    EXPECT_EQ(TerminalLinkOpener::decide(QByteArray(5000, 'a').prepend("https://example.org/"), {}), D::refuse)
        << "longer than any link the terminal keeps";
}

// What the user is shown: the address exactly as it opens, with nothing in it that could hide
// or reorder text, and the link's own text quoted when it names another address.
TEST(TerminalLinkOpener, TheQuestionShowsTheRealAddress)
{
    EXPECT_EQ(TerminalLinkOpener::shownAddress("https://example.org/a b"), QStringLiteral("https://example.org/a%20b"));
    EXPECT_EQ(TerminalLinkOpener::shownAddress("file:///tmp/\xe2\x80\xaegnp.exe"), QStringLiteral("file:///tmp/%E2%80%AEgnp.exe"));
    EXPECT_EQ(TerminalLinkOpener::shownAddress("https://ex\xc3\xa4mple.org/"), QStringLiteral("https://xn--exmple-cua.org/"));
    EXPECT_EQ(TerminalLinkOpener::shownAddress("/etc/\x1b[31m<b>"), QStringLiteral("/etc/%1B[31m<b>")) << "refused, shown as bytes";

    const QString mismatch = TerminalLinkOpener::confirmationText("file:///home/me/burn", QStringLiteral("https://example.org/docs\u202e"));
    EXPECT_EQ(mismatch, QStringLiteral("The link's text reads \u201Chttps://example.org/docs\\u{202E}\u201D, but it opens another "
                                       "address:\n\nfile:///home/me/burn\n\nOpen it?"));
    EXPECT_EQ(TerminalLinkOpener::confirmationText("ssh://example.org", QStringLiteral("example")),
              QStringLiteral("This link opens an address that is not a web page or an e-mail address:\n\nssh://example.org\n\n"
                             "It is handed to the program your desktop chooses for it. Open it?"));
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

    EXPECT_FALSE(TerminalLinkOpener::open("/etc/passwd"));
    EXPECT_FALSE(TerminalLinkOpener::open("https://example.org/not encoded")) << "addresses must be URIs";
    EXPECT_TRUE(TerminalLinkOpener::open("https://example.org/x;$(id)%20y"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 60000));
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("https://example.org/x;$(id)%20y|")) << "one argument, never a shell";
    qputenv("PATH", path);
}
