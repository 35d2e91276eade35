// Reference tests: each file in tests/data/terminal holds a terminal size, a byte stream and the
// screen (and history and cursor) it must leave. Add one for every rendering fault found, made
// to fail before the fix.
//
// File format, one keyword per line:
//   size COLUMNS ROWS        history LIMIT        cursor ROW COLUMN
//   input    followed by lines joined without line breaks; escapes \e \a \r \n \t \\ \xHH
//   screen   followed by one "|text" line per row (compared without trailing blanks)
//   history  followed by one "|text" line per history line, oldest first
// Lines starting with "#" are comments.
#include "TerminalTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

struct Reference {
    QString name;
    int columns = 80;
    int rows = 24;
    int history = 100;
    QByteArray input;
    QStringList screen;
    std::optional<QStringList> history_;
    std::optional<ScreenPoint> cursor;
};

QByteArray unescape(const QByteArray& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'e': bytes += '\x1b'; break;
        case 'a': bytes += '\x07'; break;
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'x':
            bytes += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            break;
        default: bytes += c; break;
        }
    }
    return bytes;
}

Reference load(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    Reference reference;
    reference.name = QFileInfo(path).fileName();
    QString section;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (section == QLatin1String("input") && line != QLatin1String("screen") && line != QLatin1String("history")) {
            reference.input += unescape(raw);
            continue;
        }
        if (line.startsWith(QLatin1Char('|'))) {
            QString text = line.mid(1);
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            if (section == QLatin1String("screen"))
                reference.screen << text;
            else if (section == QLatin1String("history"))
                reference.history_->append(text);
            continue;
        }
        if (words.isEmpty())
            continue;
        if (words[0] == QLatin1String("size") && words.size() == 3) {
            reference.columns = words[1].toInt();
            reference.rows = words[2].toInt();
        } else if (words[0] == QLatin1String("history") && words.size() == 2) {
            reference.history = words[1].toInt();
        } else if (words[0] == QLatin1String("cursor") && words.size() == 3) {
            reference.cursor = ScreenPoint{words[1].toInt(), words[2].toInt()};
        } else if (words[0] == QLatin1String("history")) {
            reference.history_ = QStringList();
        }
        section = words[0];
    }
    return reference;
}

} // namespace

TEST(TerminalReference, RecordedStreamsLeaveTheRecordedScreens)
{
    const QDir folder(TestPaths::testData() + QStringLiteral("/terminal"));
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        const Reference reference = load(folder.filePath(file));
        // Every stream is also fed one byte at a time: the result must not depend on the reads.
        for (const bool bytewise : {false, true}) {
            TerminalEmulator emulator(reference.columns, reference.rows, reference.history);
            if (bytewise)
                for (const char byte : reference.input)
                    emulator.feed(QByteArray(1, byte));
            else
                emulator.feed(reference.input);
            const std::string name = reference.name.toStdString() + (bytewise ? " (byte by byte)" : "");
            EXPECT_EQ(screenRows(emulator), reference.screen) << name;
            if (reference.history_) {
                EXPECT_EQ(historyRows(emulator), *reference.history_) << name;
            }
            if (reference.cursor) {
                EXPECT_EQ(emulator.cursorPosition(), *reference.cursor) << name;
            }
        }
    }
}
