// The terminal pane over a store whose sessions have real terminal views on fake
// pseudo-terminals: mounting and focus, the find notification, drops and accepted suggestions.
#include "PaneTestStore.h"

#include "App/AppNotifications.h"
#include "Platform/NotificationCenter.h"
#include "Services/QtPrinters.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Terminal/TerminalContainerView.h"
#include "Views/Terminal/TerminalDropHighlightView.h"
#include "Views/Terminal/TerminalFindBarView.h"
#include "Views/Terminal/TerminalFindController.h"
#include "Views/Terminal/TerminalHostView.h"
#include "Views/Terminal/TerminalSuggestionOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

void runPostedWork()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A suggestion panel that records what the pane asks of it.
class RecordingSuggestions final : public TerminalSuggestionOverlay {
public:
    QList<QPair<QString, int>> requests;
    int clears = 0;
    std::optional<QString> historyFile;
    bool appeared = false;

    void paneAppeared(const std::optional<QString>& path) override
    {
        appeared = true;
        historyFile = path;
    }
    void requestSuggestions(const QString& line, int cursor) override { requests.append({line, cursor}); }
    void clearSuggestions() override { ++clears; }
};

class TerminalPaneTest : public ::testing::Test {
protected:
    TerminalSession* session() const { return test.first(); }
    ObservableTerminalView* viewOf(const TerminalSession* s) const { return test.store->terminalView(s->id()); }

    QByteArray typed(const TerminalSession* s) const { return test.pty(s).written(); }

    PaneTestStore test;
};

TEST_F(TerminalPaneTest, mountsTheSessionsViewWhichOutlivesEveryPaneItWasShownIn)
{
    auto first = std::make_unique<TerminalContainerView>(*test.store, session(), QUuid::createUuid());
    first->resize(600, 400);
    first->show();
    ObservableTerminalView* view = viewOf(session());
    ASSERT_TRUE(view);
    EXPECT_EQ(first->hostView()->mountedTerminalView(), view);
    EXPECT_EQ(view->parentWidget(), first->hostView());
    const int pad = TerminalHostView::padding;
    EXPECT_EQ(view->geometry(), first->hostView()->rect().adjusted(pad, pad, -pad, -pad));
    EXPECT_TRUE(first->unavailableLabel()->isHidden());

    first->resize(700, 300);
    EXPECT_EQ(view->geometry(), QRect(pad, pad, 700 - 2 * pad, 300 - 2 * pad)) << "the view follows the host's size";

    // Another pane takes the view; the first one is left empty, and taking it back works.
    auto second = std::make_unique<TerminalContainerView>(*test.store, session(), QUuid::createUuid());
    second->resize(500, 300);
    second->show();
    EXPECT_EQ(view->parentWidget(), second->hostView());
    first->hostView()->attach(view);
    EXPECT_EQ(view->parentWidget(), first->hostView());

    // Destroying the panes never destroys the view or ends the shell.
    QPointer<ObservableTerminalView> guarded(view);
    first.reset();
    second.reset();
    ASSERT_TRUE(guarded);
    EXPECT_EQ(guarded->parentWidget(), nullptr);
    EXPECT_EQ(test.pty(session()).terminateCount(), 0);
    EXPECT_TRUE(test.pty(session()).isRunning());

    // A new pane shows the same view, with what the shell printed before.
    test.pty(session()).playOutput("kept output");
    TerminalContainerView third(*test.store, session(), QUuid::createUuid());
    EXPECT_EQ(viewOf(session())->parentWidget(), third.hostView());
    EXPECT_TRUE(viewOf(session())->bufferText().contains("kept output"));
}

TEST(TerminalHostView, keepsTheFrameWhileItHasNoSizeAndRemountingChangesNothing)
{
    PaneTestStore test;
    ObservableTerminalView* view = test.store->terminalView(test.first()->id());
    view->setGeometry(5, 6, 70, 80);
    TerminalHostView host;
    host.resize(0, 0);
    host.attach(view);
    EXPECT_EQ(view->geometry(), QRect(5, 6, 70, 80));
    host.resize(300, 200);
    host.show();
    const int pad = TerminalHostView::padding;
    EXPECT_EQ(view->geometry(), QRect(pad, pad, 300 - 2 * pad, 200 - 2 * pad));
    view->setGeometry(1, 1, 10, 10);
    host.attach(view);
    EXPECT_EQ(view->geometry(), QRect(1, 1, 10, 10)) << "mounting the mounted view again does nothing";
    host.attach(nullptr);
    EXPECT_EQ(view->parentWidget(), nullptr);
}

// The terminal sits a few pixels inside its pane, so text never touches the window's edge;
// the margin is the terminal's own background, and a press or a drag that starts on it acts on
// the nearest cell, as terminals do: a drag from the left margin selects from the first column.
TEST(TerminalHostView, APaddedTerminalKeepsItsCellsUnderTheMouse)
{
    PaneTestStore test;
    ObservableTerminalView* view = test.store->terminalView(test.first()->id());
    TerminalHostView host;
    host.resize(400, 240);
    host.attach(view);
    host.show();
    const int pad = TerminalHostView::padding;
    ASSERT_EQ(view->geometry(), QRect(pad, pad, 400 - 2 * pad, 240 - 2 * pad));
    test.pty(test.first()).playOutput("first line\r\nsecond line\r\n");

    const QImage picture = host.grab().toImage();
    EXPECT_EQ(picture.pixelColor(1, 120).rgb(), view->backgroundColor().rgb()) << "the margin in the terminal's background";

    // A drag from the left margin, on the second row, to the fourth cell of that row.
    const QSizeF cell = view->cellSize();
    const int rowY = pad + static_cast<int>(cell.height() * 1.5);
    QTest::mousePress(&host, Qt::LeftButton, Qt::NoModifier, QPoint(1, rowY));
    QTest::mouseMove(&host, QPoint(pad + static_cast<int>(cell.width() * 3.5), rowY));
    QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(pad + static_cast<int>(cell.width() * 3.5), rowY));
    EXPECT_EQ(view->selectedText(), QStringLiteral("seco"));

    // A click on the terminal itself, in its own coordinates, still names its own cell.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(cell.width() * 1.5), static_cast<int>(cell.height() * 0.5)));
    EXPECT_EQ(view->selectedText(), QStringLiteral("first"));
    host.attach(nullptr);
}

TEST_F(TerminalPaneTest, takesTheFocusOncePerRequestAndRetriesUntilItIsInAWindow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* elsewhere = new QLineEdit(&window);
    const QUuid first = QUuid::createUuid();
    auto* pane = new TerminalContainerView(*test.store, session(), first);
    layout->addWidget(elsewhere);
    layout->addWidget(pane);
    runPostedWork();
    EXPECT_FALSE(pane->hostView()->lastHandledFocusRequestID()) << "no window yet: nothing handled";

    window.resize(600, 400);
    window.show();
    runPostedWork();
    EXPECT_EQ(pane->hostView()->lastHandledFocusRequestID(), first);
    EXPECT_EQ(window.focusWidget(), viewOf(session()));

    // A click elsewhere is not undone by an unrelated update with the same request.
    elsewhere->setFocus();
    pane->setFocusRequestID(first);
    runPostedWork();
    EXPECT_EQ(window.focusWidget(), elsewhere);

    const QUuid second = QUuid::createUuid();
    pane->setFocusRequestID(second);
    runPostedWork();
    EXPECT_EQ(window.focusWidget(), viewOf(session()));
    EXPECT_EQ(pane->hostView()->lastHandledFocusRequestID(), second);
}

TEST_F(TerminalPaneTest, theFindNotificationOpensTheBarOnTheSessionsTerminal)
{
    auto suggestions = new RecordingSuggestions();
    TerminalContainerView pane(*test.store, session(), QUuid::createUuid());
    pane.setSuggestionOverlay(suggestions);
    pane.resize(800, 500);
    pane.show();
    EXPECT_FALSE(pane.findController()->isVisible());
    EXPECT_TRUE(pane.findBar()->isHidden());

    NotificationCenter::defaultCenter().post(QString::fromLatin1(AppNotifications::findInTerminal));
    EXPECT_TRUE(pane.findController()->isVisible());
    EXPECT_FALSE(pane.findBar()->isHidden());
    EXPECT_EQ(pane.findController()->terminalView(), viewOf(session()));
    EXPECT_EQ(suggestions->clears, 1) << "the suggestion panel makes way for the bar";
    EXPECT_EQ(pane.findBar()->geometry().right(), pane.width() - 1 - 12) << "at the top-right corner";
    EXPECT_EQ(pane.findBar()->geometry().top(), 8);

    // Another session: the bar closes and follows the new terminal.
    TerminalSession* other = test.store->createSession();
    pane.setSession(other);
    EXPECT_FALSE(pane.findController()->isVisible());
    EXPECT_EQ(pane.findController()->terminalView(), viewOf(other));
    EXPECT_EQ(viewOf(other)->parentWidget(), pane.hostView());
}

TEST_F(TerminalPaneTest, withoutATerminalViewThePaneSaysSo)
{
    PaneTestStore fakes(PaneTestStore::Controllers::fakes);
    TerminalContainerView pane(*fakes.store, fakes.first(), QUuid::createUuid());
    pane.resize(400, 300);
    EXPECT_FALSE(pane.unavailableLabel()->isHidden());
    EXPECT_EQ(pane.unavailableLabel()->text(), "Terminal unavailable");
    pane.openFindBar();
    EXPECT_TRUE(pane.findController()->isVisible()) << "the bar still opens, with nothing to search";
    pane.findController()->findNext();
}

class TerminalDropTest : public TerminalPaneTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        root = QDir(files.path()).canonicalPath();
        QDir(root).mkpath(QStringLiteral("My Folder"));
        for (const char* name : {"a b.txt", "second.txt"}) {
            QFile file(root + '/' + QString::fromUtf8(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        pane = std::make_unique<TerminalContainerView>(*test.store, session(), QUuid::createUuid());
        pane->resize(600, 400);
        pane->show();
        test.pty(session()).clearWrites();
    }

    // Drags `urls` (or text) over the terminal and drops them; true when the host took them.
    bool drop(const QList<QUrl>& urls, const QString& text = {})
    {
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        TerminalHostView* host = pane->hostView();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &enter);
        if (!enter.isAccepted())
            return false;
        EXPECT_TRUE(session()->isDropTargeted());
        EXPECT_TRUE(pane->dropHighlight()->isTargeted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
        runPostedWork();
        EXPECT_FALSE(session()->isDropTargeted());
        return true;
    }

    QUrl file(const QString& name) const { return QUrl::fromLocalFile(root + '/' + name); }

    QTemporaryDir files;
    QString root;
    std::unique_ptr<TerminalContainerView> pane;
};

TEST_F(TerminalDropTest, typesTheFirstDroppedFileAsAQuotedPath)
{
    EXPECT_TRUE(drop({QUrl(QStringLiteral("https://example.invalid/x")), file(QStringLiteral("a b.txt")), file(QStringLiteral("second.txt"))}));
    EXPECT_EQ(typed(session()), "'" + root.toUtf8() + "/a b.txt'") << "only the first file, no Return";
}

TEST_F(TerminalDropTest, refusesTextAndWebLinks)
{
    EXPECT_FALSE(drop({}, QStringLiteral("rm -rf ~")));
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.invalid/file.txt"))}));
    runPostedWork();
    EXPECT_TRUE(typed(session()).isEmpty());
    EXPECT_FALSE(session()->isDropTargeted());
}

TEST_F(TerminalDropTest, aFolderChangesDirectoryOnlyAtAnIdlePrompt)
{
    const QString nonce = QStringLiteral("0123456789abcdef0123456789abcdef");
    ObservableTerminalView* view = viewOf(session());
    view->expectedOSCNonce = nonce;

    EXPECT_TRUE(drop({file(QStringLiteral("My Folder"))}));
    EXPECT_EQ(typed(session()), "'" + root.toUtf8() + "/My Folder'") << "no prompt seen: the path only";

    test.pty(session()).clearWrites();
    test.pty(session()).playOutput("\x1b]1337;QuilloraPrompt=" + nonce.toLatin1() + ":0\x07$ ");
    EXPECT_TRUE(drop({file(QStringLiteral("My Folder"))}));
    EXPECT_EQ(typed(session()), "cd -- '" + root.toUtf8() + "/My Folder'\n");
}

TEST_F(TerminalPaneTest, acceptedSuggestionsTypeTheMissingPartWithoutReturn)
{
    auto* suggestions = new RecordingSuggestions();
    TerminalContainerView pane(*test.store, session(), QUuid::createUuid());
    pane.setSuggestionOverlay(suggestions);
    const struct {
        const char* typedLine;
        std::optional<QString> accepted;
        QByteArray sent;
    } cases[] = {
        {"git ch", QStringLiteral("git checkout"), "eckout"},
        {"gti", QStringLiteral("git status"), "\x15git status"},
        {"git status", QStringLiteral("git status"), ""},
        {"", QStringLiteral("ls -la"), "ls -la"},
        {"cafe\xcc\x81", QStringLiteral("caf\u00e9 ok"), "\x15" "caf\xc3\xa9 ok"},  // not a prefix by characters
        {"ls", std::nullopt, ""},
        {"ls", QStringLiteral("ls\x1b[31m"), ""},  // control characters from history are never typed
    };
    for (const auto& c : cases) {
        session()->setCurrentCommand(QString::fromUtf8(c.typedLine));
        test.pty(session()).clearWrites();
        const QUuid token = test.store->terminalFocusToken();
        Q_EMIT suggestions->accepted(c.accepted);
        EXPECT_EQ(typed(session()), c.sent) << c.typedLine;
        EXPECT_NE(test.store->terminalFocusToken(), token) << "the terminal takes the focus back";
    }

    const QUuid token = test.store->terminalFocusToken();
    Q_EMIT suggestions->dismissed();
    EXPECT_NE(test.store->terminalFocusToken(), token);
}

TEST_F(TerminalPaneTest, asksForSuggestionsOnce120msAfterTheLastKeystroke)
{
    auto* suggestions = new RecordingSuggestions();
    TerminalContainerView pane(*test.store, session(), QUuid::createUuid());
    pane.setSuggestionOverlay(suggestions);
    QSignalSpy lines(&pane, &TerminalContainerView::typedLineChanged);
    pane.show();
    EXPECT_TRUE(suggestions->appeared);
    EXPECT_FALSE(suggestions->historyFile) << "no shell integration, no history file";

    for (const char* line : {"g", "gi", "git"}) {
        session()->setCurrentCommand(QString::fromLatin1(line));
        test.clock.advance(50ms);
    }
    EXPECT_EQ(lines.count(), 3);
    EXPECT_TRUE(suggestions->requests.isEmpty());
    test.clock.advance(70ms);
    ASSERT_EQ(suggestions->requests.size(), 1);
    EXPECT_EQ(suggestions->requests.first(), (QPair<QString, int>{QStringLiteral("git"), 3}));

    session()->setCurrentCommand(QStringLiteral("git s"));
    pane.hide();
    test.clock.advance(1s);
    EXPECT_EQ(suggestions->requests.size(), 1) << "a pane that went away asks nothing more";
}

} // namespace
