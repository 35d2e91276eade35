#include "Views/Chrome/TreeRowWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

namespace {

// A row that counts what its clicks did.
class CountingRow final : public TreeRowWidget {
public:
    CountingRow()
        : TreeRowWidget(1, nullptr)
    {
        resize(200, 24);
    }

    QColor backgroundFill() const override { return isHovered() ? QColor(Qt::gray) : QColor(Qt::transparent); }
    void handleTap() override { ++taps; }
    void handleDoubleClick() override
    {
        cancelPendingTap();
        ++doubleClicks;
    }
    QMenu* makeContextMenu(QWidget* parent) override { return new QMenu(parent); }

    int taps = 0;
    int doubleClicks = 0;
};

// Runs the event loop until `done` holds, for at most a minute.
template <typename Predicate>
bool waitFor(Predicate done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000)
        QTest::qWait(10);
    return done();
}

// Lets the event loop run for longer than the double-click interval, so that a click still
// waiting for its second one has had every chance to count.
void outwaitDoubleClick()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2 * QApplication::doubleClickInterval() + 100)
        QTest::qWait(20);
}

} // namespace

TEST(TreeRowWidget, AClickCountsOnceTheDoubleClickIntervalHasPassedAndADoubleClickNever)
{
    struct Case {
        const char* name;
        void (*click)(CountingRow&);
        int taps;
        int doubleClicks;
    };
    const Case cases[] = {
        {"single click", [](CountingRow& row) { QTest::mouseClick(&row, Qt::LeftButton); }, 1, 0},
        {"double click",
         [](CountingRow& row) {
             QTest::mouseClick(&row, Qt::LeftButton);
             QTest::mouseDClick(&row, Qt::LeftButton);
         },
         0, 1},
        {"right click", [](CountingRow& row) { QTest::mouseClick(&row, Qt::RightButton); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRow row;
        row.show();
        c.click(row);
        if (c.taps > 0) {
            EXPECT_TRUE(waitFor([&] { return row.taps >= c.taps; })) << "no tap came";
        }
        outwaitDoubleClick();
        EXPECT_EQ(row.taps, c.taps);
        EXPECT_EQ(row.doubleClicks, c.doubleClicks);
    }
}
