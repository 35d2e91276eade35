#include "Services/SessionCommandRecorder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(SessionCommandRecorder, SkipsBlanksAndImmediateRepeats)
{
    SessionCommandRecorder recorder;
    QSignalSpy changes(&recorder, &SessionCommandRecorder::changed);
    for (const char* command : {"make", "make", " make \n", " \t\n ", "", "git status", "make"})
        recorder.append(QString::fromUtf8(command));
    EXPECT_EQ(recorder.commands(), (QStringList{QStringLiteral("make"), QStringLiteral("git status"), QStringLiteral("make")}));
    EXPECT_EQ(changes.count(), 3);
}

TEST(SessionCommandRecorder, KeepsTheLatestForty)
{
    SessionCommandRecorder recorder;
    for (int i = 1; i <= 45; ++i)
        recorder.append(QStringLiteral("command %1").arg(i));
    const QStringList commands = recorder.commands();
    ASSERT_EQ(commands.size(), SessionCommandRecorder::capacity);
    EXPECT_EQ(commands.first(), QStringLiteral("command 6"));
    EXPECT_EQ(commands.last(), QStringLiteral("command 45"));
}

TEST(SessionCommandRecorder, ReceiversMayReadTheListWhenTold)
{
    SessionCommandRecorder recorder;
    QStringList seen;
    QObject::connect(&recorder, &SessionCommandRecorder::changed, &recorder, [&] { seen = recorder.commands(); },
                     Qt::DirectConnection);
    recorder.append(QStringLiteral("ls"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("ls")});
}
