/*
 * Feeds byte streams to a terminal emulator and compares what comes out: screen rows, history,
 * cursor, line ids, the bytes produced for keys, mouse and paste, the damage record and the
 * listener's calls. Many tests walk a table of cases and build a fresh emulator for each one, so
 * modes, margins and history cannot leak between cases; where a table shares one emulator, the
 * order of steps matters. Coordinates inside escape sequences are 1-based with the row first,
 * while ScreenPoint and the row and column arguments are 0-based. The two local helpers give the
 * scrolling test its labelled rows and the text-run test a complete textual picture of the
 * emulator.
 */
#include "Platform/Terminal/TerminalEmulator.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Five rows labelled L0..L4 on a 10x5 screen; returns each label's line id.
std::map<QString, TerminalLineId> fillLabelledRows(TerminalEmulator& emulator)
{
    // No line break follows L4: one more line feed on the bottom row would scroll L0 into the
    // history before the test's own action runs.
    feed(emulator, "L0\r\nL1\r\nL2\r\nL3\r\nL4");
    std::map<QString, TerminalLineId> ids;
    // The fixed count matches the 10x5 screen; on a shorter one the first labels would already
    // have scrolled off and the rows read here would not exist.
    for (int row = 0; row < 5; ++row)
        ids[emulator.screenLine(row).text(TerminalLine::Trailing::Trim)] = emulator.lineIdAtScreenRow(row);
    return ids;
}

// Everything the screen holds, cell by cell: characters, attributes, colours and styles, the
// soft wraps, the cursor and the history.
QStringList screenDump(const TerminalEmulator& emulator)
{
    QStringList dump;
    for (int row = 0; row < emulator.rows(); ++row) {
        const TerminalLine& line = emulator.screenLine(row);
        // The prefix makes two rows with identical cells differ when just one of them runs on into
        // the next row.
        QString text = line.isWrapped() ? QStringLiteral("wrapped:") : QString();
        for (int column = 0; column < line.columns(); ++column) {
            const TerminalCell& cell = line.cell(column);
            const TerminalCellStyle style = line.style(column);
            // The kind is part of the string, so a palette or default colour does not compare
            // equal to a direct colour that happens to have the same three channel values.
            const auto colour = [](TerminalColor c) {
                return QStringLiteral("%1,%2,%3,%4").arg(int(c.kind)).arg(int(c.red)).arg(int(c.green)).arg(int(c.blue));
            };
            text += QStringLiteral("[%1 %2 %3 %4 %5 %6]")
                        .arg(QString::fromUcs4(line.characters(column).c_str()))
                        .arg(int(cell.attributes()))
                        .arg(colour(cell.foreground), colour(cell.background))
                        .arg(int(style.flags))
                        .arg(style.hyperlink);
        }
        dump << text;
    }
    // The cursor and the history follow the rows, so two dumps are equal only if these agree as
    // well, even where the visible cells match.
    const ScreenPoint cursor = emulator.cursorPosition();
    dump << QStringLiteral("cursor %1,%2").arg(cursor.row).arg(cursor.column);
    dump << historyRows(emulator);
    return dump;
}

} // namespace

// Scrolling moves line objects, it does not copy text: a label keeps its line id wherever it
// goes, lines that leave a region below the top are discarded, and new blank lines are new
// objects.
TEST(TerminalEmulator, ScrollingMovesLineObjectsAndKeepsTheirIdentity)
{
    // The action runs on the filled screen with the cursor just behind L4 on the bottom row.
    // Screen and history are the trimmed rows expected afterwards, oldest history row first.
    struct Case {
        const char* name;
        const char* action;
        QStringList screen;
        QStringList history;
    };
    // Setting margins moves the cursor home, so the region cases place it on the bottom margin
    // again before the line feed. With margins 2 to 4, the feed at row 4 drops L1, moves L2 and L3
    // up and leaves row 4 blank; L1 does not reach the history because the region starts below the
    // top. With margins 1 to 3 the departing L0 does go there.
    const Case cases[] = {
        {"line feed at the bottom", "\n", {"L1", "L2", "L3", "L4", ""}, {"L0"}},
        {"scroll up two", "\x1b[2S", {"L2", "L3", "L4", "", ""}, {"L0", "L1"}},
        {"region below the top", "\x1b[2;4r\x1b[4;1H\n", {"L0", "L2", "L3", "", "L4"}, {}},
        {"region at the top", "\x1b[1;3r\x1b[3;1H\n", {"L1", "L2", "", "L3", "L4"}, {"L0"}},
        {"region at the top, two lines", "\x1b[1;3r\x1b[2S", {"L2", "", "", "L3", "L4"}, {"L0", "L1"}},
        {"reverse index at the top", "\x1b[1;1H\x1bM", {"", "L0", "L1", "L2", "L3"}, {}},
        {"insert lines", "\x1b[2;1H\x1b[2L", {"L0", "", "", "L1", "L2"}, {}},
        {"delete lines", "\x1b[2;1H\x1b[2M", {"L0", "L3", "L4", "", ""}, {}},
        {"scroll a region by more than its height", "\x1b[2;4r\x1b[9S", {"L0", "", "", "", "L4"}, {}},
        {"scroll down in a region", "\x1b[2;4r\x1b[1T", {"L0", "", "L1", "L2", "L4"}, {}},
    };
    // Line ids are taken after filling and before the action, so each case compares against the
    // ids of its own emulator.
    for (const Case& c : cases) {
        TerminalEmulator emulator(10, 5, 100);
        const std::map<QString, TerminalLineId> ids = fillLabelledRows(emulator);
        feed(emulator, c.action);

        EXPECT_EQ(screenRows(emulator), c.screen) << c.name;
        EXPECT_EQ(historyRows(emulator), c.history) << c.name;
        for (int row = 0; row < 5; ++row) {
            const QString label = emulator.screenLine(row).text(TerminalLine::Trailing::Trim);
            if (label.isEmpty()) {
                // The blank row is checked against the ids of all five labels, including those
                // just discarded, so recycling a dropped line under its old id would fail here.
                for (const auto& [name, id] : ids)
                    EXPECT_NE(emulator.lineIdAtScreenRow(row), id) << c.name << ": a new blank row reuses the id of " << name.toStdString();
            } else {
                EXPECT_EQ(emulator.lineIdAtScreenRow(row), ids.at(label)) << c.name << ": " << label.toStdString();
                // The lookup is checked in both directions, row to id and id to row, since a
                // scroll has to keep the two in step.
                EXPECT_EQ(emulator.screenRowOfLine(ids.at(label)), row) << c.name;
            }
        }
        // An id stays valid while its line is on the screen or in the history and stops being
        // valid once the line is discarded. In the delete-lines case L1 and L2 are in neither
        // list, so their ids must be gone.
        for (const auto& [label, id] : ids) {
            const bool kept = c.screen.contains(label) || c.history.contains(label);
            EXPECT_EQ(emulator.lineExists(id), kept) << c.name << ": " << label.toStdString();
        }
    }
}

TEST(TerminalEmulator, HistoryKeepsItsLimitAndDropsTheOldestLines)
{
    // Twenty-one lines go through three screen rows and four history rows: 18 to 20 stay visible,
    // 14 to 17 are kept, and "first" together with 1 to 13 makes the 14 dropped lines counted
    // below.
    TerminalEmulator emulator(10, 3, 4);
    feed(emulator, "first");
    const TerminalLineId first = emulator.lineIdAtScreenRow(0);
    for (int i = 1; i <= 20; ++i)
        emulator.feed("\r\n" + QByteArray::number(i));

    EXPECT_EQ(historyRows(emulator), (QStringList{"14", "15", "16", "17"}));
    EXPECT_EQ(screenRows(emulator), (QStringList{"18", "19", "20"}));
    EXPECT_FALSE(emulator.lineExists(first));
    EXPECT_EQ(emulator.primaryBuffer().droppedLineCount(), 14);

    // Lowering the limit trims existing history at once and from the oldest end, so 17, the newest
    // row, is the survivor. At zero, a line scrolling off the top is discarded straight away, as
    // 18 is when 21 arrives.
    emulator.setHistoryLimit(1);
    EXPECT_EQ(historyRows(emulator), QStringList{"17"});
    emulator.setHistoryLimit(0);
    EXPECT_TRUE(historyRows(emulator).isEmpty());
    feed(emulator, "\r\n21");
    EXPECT_EQ(screenRows(emulator), (QStringList{"19", "20", "21"}));
    EXPECT_TRUE(historyRows(emulator).isEmpty());
    EXPECT_EQ(emulator.historyLimit(), 0);
}

TEST(TerminalEmulator, WideAndCombinedCharacters)
{
    struct Case {
        const char* name;
        const char* input;
        QStringList screen;
    };
    // The screen is 5x2. In the wrapping case "abcd" takes columns 0 to 3, leaving one column for
    // a character that needs two, so it moves whole to the next row. Writing x on column 2 of a
    // wide character hits its second half, and the first half turns into a space. An incomplete
    // UTF-8 sequence shows nothing until its remaining bytes arrive.
    const Case cases[] = {
        {"two wide characters", "\xe4\xb8\xad\xe6\x96\x87", {"中文", ""}},
        {"overwriting the head blanks the tail", "\xe4\xb8\xadx", {"中x", ""}},
        {"overwriting the tail blanks the head", "\xe4\xb8\xad\x1b[1;2Hx", {" x", ""}},
        {"overwriting the head with a narrow one", "\xe4\xb8\xad\x1b[1;1Hx", {"x", ""}},
        {"a wide character that does not fit wraps", "abcd\xe4\xb8\xad", {"abcd", "中"}},
        {"combining mark", "e\xcc\x81!", {"e\u0301!", ""}},
        {"combining mark split across reads", "e\xcc", {"e", ""}},
        {"a character cut off at the end of a read is held", "ab\xe4\xb8", {"ab", ""}},
        {"emoji", "\xf0\x9f\x98\x80.", {"😀.", ""}},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(5, 2, 10);
        feed(emulator, c.input);
        EXPECT_EQ(screenRows(emulator), c.screen) << c.name;
    }

    TerminalEmulator emulator(5, 2, 10);
    // The letter takes cell 0 and the wide character cells 1 and 2, the second being a tail
    // without text of its own; the cursor therefore stands at column 3 after two characters.
    feed(emulator, "a\xe4\xb8\xad");
    const TerminalLine& line = emulator.screenLine(0);
    EXPECT_TRUE(line.cell(1).has(TerminalAttribute::Wide));
    EXPECT_TRUE(line.cell(2).isWideTail());
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{0, 3}));
    // The two bytes of the combining accent arrive in separate feeds, and the completed mark must
    // still join the e already written in cell 0 instead of taking a cell.
    feed(emulator, "\r\ne\xcc");
    feed(emulator, "\x81");
    EXPECT_EQ(emulator.screenLine(1).characters(0), std::u32string(U"e\u0301"));

    // libvterm 0.1.4 turns a character split across reads after other text into two
    // replacement characters.
    TerminalEmulator split(10, 2, 10);
    // The literal is broken before the c because a hex escape takes every hex digit that follows,
    // and c is one. The text is 12 bytes and 8 columns wide, so it fits the row, and the cuts 1 to
    // 11 cover every position between two bytes.
    const QByteArray text = "ab\xe4\xb8\xad\xf0\x9f\x98\x80" "c\xc3\xa4";
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        // Cursor home comes first, so each pass writes over the same row and the split character
        // follows whatever text precedes the cut.
        split.feed("\x1b[H" + text.left(cut));
        split.feed(text.mid(cut));
        EXPECT_EQ(split.screenLine(0).text(TerminalLine::Trailing::Trim), QStringLiteral("ab中😀cä")) << "cut at " << cut;
    }
}

// Text arriving in one piece is decoded and written in runs; fed a byte at a time, every
// character goes on its own. Both must leave the same screen, whatever the modes, margins and
// widths, including the character after the run (to see the pending wrap and the cursor).
TEST(TerminalEmulator, TextInRunsLandsAsCharacterByCharacter)
{
    const char* const latin = "Gr\xc3\xb6\xc3\x9f" "e fa\xc3\xa7" "ade \xe2\x80\x94 \xc2\xbd \xe2\x82\xac";
    const char* const wide = "a\xe4\xb8\xad\xe6\x96\x87" "b\xed\x95\x9c\xf0\x9f\x98\x80\xe4\xb8\xad" "cd\xe6\x96\x87";
    const char* const marks = "e\xcc\x81\xe4\xb8\xad\xcc\x81x\xe2\x80\x8d\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xef\xb8\x8f";
    // The emoji presentation selector after characters it widens ("❤", "1"), after a wide one,
    // a cluster and a broken sequence, and sequences that are not text (overlong, surrogate,
    // past U+10FFFF, cut short).
    const char* const selectors = "\xc3\xa9\xe2\x9d\xa4\xef\xb8\x8f" "1\xef\xb8\x8f\xe2\x9d\xa4\xef\xb8\x8f\xe4\xb8\xad\xef\xb8\x8f"
                                  "\xe2\x9d\xa4\xcc\x81\xef\xb8\x8f\xc0\xaf\xe2\x9d\xef\xb8\x8f\xed\xa0\x80\xf4\x90\x80\x80"
                                  "\xe2\x9d\xa4\xef\xb8\x8f";
    struct Case {
        const char* name;
        int columns;
        const char* setup;
    };
    // Each setup puts the emulator in a state where writing a run could differ from writing single
    // characters. The z at column 7 of 7 leaves a wrap pending; column 7 with margins 2 to 5 lies
    // outside the margins; column 2 over wide characters starts on the tail of the first one; and
    // a single shift applies to the next character alone, not to the whole run.
    const Case cases[] = {
        {"wrapping", 7, ""},
        {"odd width", 5, ""},
        {"after text at the last column", 7, "\x1b[1;7Hz"},
        {"without autowrap", 7, "\x1b[?7l"},
        {"without autowrap at the last column", 7, "\x1b[?7l\x1b[1;6H"},
        {"inside left and right margins", 9, "\x1b[?69h\x1b[3;7s\x1b[1;3H"},
        {"right of the right margin", 9, "\x1b[?69h\x1b[2;5s\x1b[1;7H"},
        {"over wide characters", 7, "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\r\n\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\x1b[1;2H"},
        {"one column", 1, ""},
        {"two columns", 2, ""},
        {"insert mode", 7, "xyz\r\x1b[4h"},
        {"special graphics", 7, "\x1b(0"},
        {"single shift", 7, "\x1b*0\x1bN"},
        {"coloured pen", 7, "\x1b[1;31;48;2;1;2;3m"},
        {"styled pen", 7, "\x1b[4:3m"},
        {"scroll region", 7, "\x1b[2;3r\x1b[3;1H"},
    };
    for (const Case& c : cases) {
        for (const char* text : {latin, wide, marks, selectors}) {
            // The text appears twice so that the second copy starts after a CR LF rather than
            // where the setup left the cursor. The q makes a pending wrap or wrong column visible,
            // and the final sequence asks for that q to be repeated twice.
            const QByteArray input = QByteArray(c.setup) + text + "\r\n" + text + "q\x1b[2b";
            TerminalEmulator whole(c.columns, 4, 10);
            whole.feed(input);
            TerminalEmulator bytes(c.columns, 4, 10);
            // Feeding single bytes splits escape sequences and UTF-8 characters as well as runs,
            // so the parser state carried between feeds is exercised too.
            for (const char byte : input)
                bytes.feed(QByteArray(1, byte));
            // Nothing states what the screen should look like: the test only demands that both
            // ways agree, so a mistake common to both passes unnoticed here.
            EXPECT_EQ(screenDump(whole), screenDump(bytes)) << c.name << ": " << text;
        }
    }
}

TEST(TerminalEmulator, SoftWrapsAreRecordedAndTextJoinsThem)
{
    TerminalEmulator emulator(5, 5, 10);
    // At width 5 this fills five rows: "abcde", "fgh", "xy", "12345" and "z". Only the first runs
    // on into the next.
    feed(emulator, "abcdefgh\r\nxy\r\n12345\r\nz");
    EXPECT_TRUE(emulator.screenLine(0).isWrapped()) << "text ran on past the margin";
    EXPECT_FALSE(emulator.screenLine(1).isWrapped());
    EXPECT_FALSE(emulator.screenLine(2).isWrapped()) << "exactly full, then CR LF";
    // The end position is exclusive, so the z at row 4, column 0 is left out although the newline
    // before it is included. That newline also shows that a row filled exactly and ended by CR LF
    // is not joined to the next.
    EXPECT_EQ(emulator.textBetween({0, 0}, {4, 0}), QStringLiteral("abcdefgh\nxy\n12345\n"));
    // Columns 3 and 4 of row 0 give "de" and columns 0 and 1 of row 1 give "fg"; the soft wrap
    // between them adds no newline.
    EXPECT_EQ(emulator.textBetween({0, 3}, {1, 2}), QStringLiteral("defg"));

    // Erasing the wrapped line to its end makes it a line of its own again.
    feed(emulator, "\x1b[1;3H\x1b[K");
    EXPECT_FALSE(emulator.screenLine(0).isWrapped());
}

TEST(TerminalEmulator, TextBetweenPositionsSpansHistoryAndScreen)
{
    TerminalEmulator emulator(8, 3, 10);
    // Five lines on three rows leave "one" and "two" in the history, so buffer rows 0 and 1 are
    // history and screen row 0 is buffer row 2.
    feed(emulator, "one\r\ntwo  \r\nthree\r\nfour\r\nfive");
    ASSERT_EQ(historyRows(emulator), (QStringList{"one", "two"}));

    const TerminalBuffer& buffer = emulator.activeBuffer();
    // Screen row 1 converts to buffer row 3, "four", of which the first two characters are taken.
    // The blanks typed after "two" are not part of the result.
    EXPECT_EQ(emulator.textBetween({1, 1}, buffer.toBuffer(ScreenPoint{1, 2})), QStringLiteral("wo\nthree\nfo"));
    EXPECT_EQ(emulator.textBetween(buffer.toBuffer(ScreenPoint{1, 2}), {1, 1}), QStringLiteral("wo\nthree\nfo")) << "ends in either order";
    EXPECT_EQ(emulator.textBetween({0, 0}, {0, 0}), QString());
    // An end past the last row and column is cut back to the end of the text instead of failing.
    EXPECT_EQ(emulator.textBetween({4, 0}, {99, 99}), QStringLiteral("five"));
    EXPECT_EQ(emulator.bufferText(), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
}

TEST(TerminalEmulator, ResizeKeepsTheHistoryAndTheCursorOnItsText)
{
    // Twelve numbered lines and the prompt make 13 rows, of which 5 are visible and 8 are history.
    // The limit of 100 leaves room for the narrow width tried below, so no text is lost to the
    // limit and the buffer text can be compared throughout.
    TerminalEmulator emulator(10, 5, 100);
    for (int i = 0; i < 12; ++i)
        emulator.feed("line" + QByteArray::number(i) + "\r\n");
    feed(emulator, "prompt$");
    const QString allText = emulator.bufferText();
    ASSERT_EQ(emulator.activeBuffer().historySize(), 8);

    // Three more rows on the screen are filled with the three newest history lines, which takes
    // the history from 8 to 5 and keeps the prompt on the last row.
    emulator.resize(10, 8);
    EXPECT_EQ(emulator.activeBuffer().historySize(), 5) << "growing brings history back down";
    EXPECT_EQ(emulator.screenLine(emulator.cursorPosition().row).text(TerminalLine::Trailing::Trim), QStringLiteral("prompt$"));
    EXPECT_EQ(emulator.bufferText(), allText);

    emulator.resize(10, 2);
    EXPECT_EQ(emulator.screenLine(emulator.cursorPosition().row).text(TerminalLine::Trailing::Trim), QStringLiteral("prompt$"));
    EXPECT_EQ(emulator.bufferText(), allText);

    // At width 4 every line, from "line0" to the prompt, needs two rows, 26 in total. The
    // comparison still holds because the breaks this adds are soft wraps, which the text joins
    // again.
    emulator.resize(4, 2);
    EXPECT_EQ(emulator.screenLine(1).columns(), 4);
    const TerminalBuffer& buffer = emulator.activeBuffer();
    EXPECT_EQ(emulator.textBetween({0, 0}, {buffer.lineCount(), 0}), allText) << "the text rewraps to the new width";
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{1, 3})) << "after \"prompt$\" split as \"prom\" \"pt$\"";
    emulator.resize(10, 5);
    EXPECT_EQ(emulator.bufferText(), allText) << "and back";
    // Back at width 10 the prompt is one row again, at the bottom of five, and the cursor stands
    // behind its seven characters.
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{4, 7}));
}

TEST(TerminalEmulator, ResizeWithBlankRowsBelowTheCursorDropsThemFirst)
{
    // The four rows below the cursor are blank, so losing three rows costs no text: nothing is
    // pushed into the history and the cursor keeps its row.
    TerminalEmulator emulator(10, 6, 100);
    feed(emulator, "a\r\nb");
    emulator.resize(10, 3);
    EXPECT_EQ(screenRows(emulator), (QStringList{"a", "b", ""}));
    EXPECT_EQ(emulator.activeBuffer().historySize(), 0);
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{1, 1}));
}

// libvterm 0.1.4 reports mouse buttons whatever the mode; reports must follow the program's
// request.
TEST(TerminalEmulator, MouseReportsOnlyWhileTheProgramAsksForThem)
{
    TerminalEmulator emulator(80, 24, 10);
    EXPECT_EQ(emulator.mouseButtonInput(1, true, {2, 3}, 0), QByteArray());
    EXPECT_EQ(emulator.mouseButtonInput(4, true, {2, 3}, 0), QByteArray());

    feed(emulator, "\x1b[?1000h");
    EXPECT_EQ(emulator.mouseTracking(), TerminalMouseTracking::Click);
    // The classic report adds 32 to the button code and 33 to each 0-based coordinate, column
    // first. Button 1 is code 0, a space; column 3 becomes 36, '$'; row 2 becomes 35, '#'. A
    // release does not tell which button it was and sends code 3, also '#'.
    EXPECT_EQ(emulator.mouseButtonInput(1, true, {2, 3}, 0), QByteArray("\x1b[M $#"));
    EXPECT_EQ(emulator.mouseButtonInput(1, false, {2, 3}, 0), QByteArray("\x1b[M#$#"));
    EXPECT_EQ(emulator.mouseMoveInput({5, 5}, 0), QByteArray()) << "click mode reports no motion";

    feed(emulator, "\x1b[?1006h");
    EXPECT_EQ(emulator.mouseEncoding(), TerminalMouseEncoding::Sgr);
    // Button 4 is the wheel turned up, code 64. This encoding writes plain decimal numbers with
    // 1-based column and row, so the top left cell is 1;1.
    EXPECT_EQ(emulator.mouseButtonInput(4, true, {0, 0}, 0), QByteArray("\x1b[<64;1;1M"));

    feed(emulator, "\x1b[?1003h");
    EXPECT_EQ(emulator.mouseTracking(), TerminalMouseTracking::Motion);
    // The code is 32 for motion plus 3 for no button held.
    EXPECT_EQ(emulator.mouseMoveInput({1, 1}, 0), QByteArray("\x1b[<35;2;2M"));

    // Tracking modes replace each other and do not stack: mode 1000 was set earlier and never
    // reset, yet resetting 1003 leaves no tracking at all.
    feed(emulator, "\x1b[?1003l\x1b[?1006l");
    EXPECT_EQ(emulator.mouseTracking(), TerminalMouseTracking::None);
    EXPECT_EQ(emulator.mouseEncoding(), TerminalMouseEncoding::Default);
    EXPECT_EQ(emulator.mouseButtonInput(1, true, {2, 3}, 0), QByteArray());
}

// libvterm 0.1.4 sends CSI u for modified keys that have a classic encoding (Ctrl+[, Ctrl+I,
// Shift+Space...), which shells print as garbage.
TEST(TerminalEmulator, KeysUseTheClassicXtermEncoding)
{
    using namespace TerminalModifier;
    struct CharacterCase {
        char32_t character;
        int modifiers;
        QByteArray bytes;
    };
    // Control keeps the low five bits where a control code exists: '[' is 0x5b and gives 0x1b.
    // Some digits and '/' have their own traditional codes, while ',' and 'ä' have none and go out
    // unchanged. Alt puts an escape in front of whatever the rest produces. The NUL results need
    // the length constructor because a string literal would end at the NUL and yield an empty
    // array.
    const CharacterCase characters[] = {
        {'a', None, "a"}, {'A', Shift, "A"}, {'a', Control, "\x01"}, {'z', Control, "\x1a"},
        {'[', Control, "\x1b"}, {'i', Control, "\t"}, {'j', Control, "\n"}, {'m', Control, "\r"},
        {' ', Shift, " "}, {' ', Control, QByteArray(1, '\0')}, {'@', Control, QByteArray(1, '\0')},
        {'2', Control, QByteArray(1, '\0')}, {'/', Control, "\x1f"}, {'\\', Control, "\x1c"}, {']', Control, "\x1d"},
        {'8', Control, "\x7f"}, {'x', Alt, "\x1bx"}, {'a', Control | Alt, "\x1b\x01"}, {' ', Shift | Alt, "\x1b "},
        {U'ä', None, "\xc3\xa4"}, {U'ä', Control, "\xc3\xa4"}, {U'ä', Alt, "\x1b\xc3\xa4"}, {',', Control, ","},
    };
    TerminalEmulator emulator;
    for (const CharacterCase& c : characters)
        EXPECT_EQ(emulator.characterInput(c.character, c.modifiers), c.bytes)
            << "U+" << std::hex << static_cast<int>(c.character) << " modifiers " << c.modifiers;

    struct KeyCase {
        TerminalKey key;
        int modifiers;
        QByteArray bytes;
    };
    // Cursor keys carry their modifiers as a number, 1 plus 1 for Shift, 2 for Alt and 4 for
    // Control: Control+Up sends 5 and Alt+Left sends 3. Enter, Tab and Backspace have no such form
    // and, apart from Shift+Tab, use control bytes with an escape in front for Alt.
    const KeyCase keys[] = {
        {TerminalKey::Enter, None, "\r"}, {TerminalKey::Enter, Shift, "\r"}, {TerminalKey::Enter, Control, "\r"},
        {TerminalKey::Enter, Alt, "\x1b\r"}, {TerminalKey::Tab, None, "\t"}, {TerminalKey::Tab, Shift, "\x1b[Z"},
        {TerminalKey::Tab, Control, "\t"}, {TerminalKey::Backspace, None, "\x7f"}, {TerminalKey::Backspace, Control, "\x08"},
        {TerminalKey::Backspace, Alt, "\x1b\x7f"}, {TerminalKey::Escape, Shift, "\x1b"}, {TerminalKey::Up, None, "\x1b[A"},
        {TerminalKey::Up, Control, "\x1b[1;5A"}, {TerminalKey::Left, Alt, "\x1b[1;3D"}, {TerminalKey::Delete, None, "\x1b[3~"},
        {TerminalKey::PageUp, None, "\x1b[5~"}, {TerminalKey::F1, None, "\x1bOP"}, {TerminalKey::F5, None, "\x1b[15~"},
        {TerminalKey::F12, None, "\x1b[24~"}, {TerminalKey::Home, None, "\x1b[H"},
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(emulator.keyInput(c.key, c.modifiers), c.bytes) << "key " << static_cast<int>(c.key) << " modifiers " << c.modifiers;

    // This comes after the tables because they share the emulator and expect Up in its normal
    // form; application mode changes its introducer from ESC [ to ESC O.
    feed(emulator, "\x1b[?1h");
    EXPECT_TRUE(emulator.isApplicationCursorKeys());
    EXPECT_EQ(emulator.keyInput(TerminalKey::Up, None), QByteArray("\x1bOA"));
}

TEST(TerminalEmulator, PasteIsBracketedOnRequestAndCannotEndTheBracket)
{
    TerminalEmulator emulator;
    // Each line break becomes one CR, as if Enter had been pressed; CR LF counts as a single
    // break, so the text does not end in two.
    EXPECT_EQ(emulator.pasteInput("ls\nrm x\r\n"), QByteArray("ls\rrm x\r"));
    feed(emulator, "\x1b[?2004h");
    EXPECT_TRUE(emulator.isBracketedPasteEnabled());
    // Removing the inner end marker from the second part joins the pieces around it into a new end
    // marker. It has to be removed as well, or the paste would end before the c, so a single
    // search-and-replace pass is not enough.
    EXPECT_EQ(emulator.pasteInput("a\x1b[201~b\x1b[20\x1b[201~1~c"), QByteArray("\x1b[200~abc\x1b[201~"));
}

// libvterm 0.1.4 ignores CSI 3 J.
TEST(TerminalEmulator, ClearScrollbackEmptiesTheHistoryOnly)
{
    TerminalEmulator emulator(10, 2, 10);
    feed(emulator, "a\r\nb\r\nc\r\nd");
    // With two screen rows, a and b are history, and buffer row 0 is the oldest line, a.
    const TerminalLineId old = emulator.primaryBuffer().bufferLine(0).id();
    feed(emulator, "\x1b[2J");
    EXPECT_EQ(historyRows(emulator), (QStringList{"a", "b"})) << "erasing the screen keeps the history";
    feed(emulator, "\x1b[H\x1b[3J");
    EXPECT_TRUE(historyRows(emulator).isEmpty());
    EXPECT_FALSE(emulator.lineExists(old));
    EXPECT_TRUE(emulator.takeDamage().full);
}

// The alternate screen arrives from libvterm as a property (1047, 1049) or not at all (47);
// the model keeps both screens itself.
TEST(TerminalEmulator, AlternateScreenModes)
{
    struct Case {
        const char* mode;
        bool restoresCursor;
        bool clearsOnEntry;
    };
    const Case cases[] = {{"1049", true, true}, {"1047", false, true}, {"47", false, false}};
    for (const Case& c : cases) {
        TerminalEmulator emulator(10, 4, 10);
        RecordingListener listener;
        emulator.setListener(&listener);
        // Mode 47 switches without clearing, which leaves text on the alternate screen for the
        // later entry to find or erase. The cursor then goes home so that the prompt lands on row
        // 0.
        feed(emulator, "\x1b[?47hold alt\x1b[?47l\x1b[H");
        // The preparation has already switched there and back, and those two reports must not
        // count in the check at the end of the case.
        listener.alternateScreens.clear();
        feed(emulator, "shell$ ");
        const TerminalLineId promptLine = emulator.lineIdAtScreenRow(0);

        emulator.feed(QByteArray("\x1b[?") + c.mode + "h");
        EXPECT_TRUE(emulator.isAlternateScreenActive()) << c.mode;
        EXPECT_EQ(screenRows(emulator).first(), c.clearsOnEntry ? QString() : QStringLiteral("old alt")) << c.mode;
        EXPECT_FALSE(emulator.lineExists(promptLine)) << c.mode << ": the primary screen's lines are not on the alternate one";
        // From the third of four rows the first line feed only moves the cursor; the other three
        // scroll. Rows leaving the alternate screen must not land in the primary history.
        feed(emulator, "\x1b[3;1Hfull screen\r\n\r\n\r\n\r\n");
        EXPECT_TRUE(emulator.primaryBuffer().historySize() == 0) << c.mode << ": the alternate screen keeps no history";

        emulator.feed(QByteArray("\x1b[?") + c.mode + "l");
        EXPECT_FALSE(emulator.isAlternateScreenActive()) << c.mode;
        EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("shell$")) << c.mode;
        // The same id shows that the primary screen's line objects were kept during the switch,
        // not rebuilt from text.
        EXPECT_EQ(emulator.lineIdAtScreenRow(0), promptLine) << c.mode;
        // Column 7 is the position after "shell$ " including its trailing space. For the other two
        // modes the cursor is deliberately left unchecked.
        if (c.restoresCursor) {
            EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{0, 7})) << c.mode;
        }
        EXPECT_EQ(listener.alternateScreens, (QList<bool>{true, false})) << c.mode;
    }
}

// libvterm 0.1.4 ignores most of DECSTR; ncurses' "reset" sends it.
TEST(TerminalEmulator, SoftResetRestoresTheDefaultModes)
{
    TerminalEmulator emulator(10, 4, 10);
    // The cursor move stands last because setting the margins moves the cursor home.
    feed(emulator, "\x1b[2;3r\x1b[?1h\x1b[1;31m\x1b[?25l\x1b[4h\x1b[3;5H");
    feed(emulator, "\x1b[!p");
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{2, 4})) << "the cursor stays";
    EXPECT_TRUE(emulator.isCursorVisible());
    EXPECT_FALSE(emulator.isApplicationCursorKeys());
    EXPECT_EQ(emulator.keyInput(TerminalKey::Up, 0), QByteArray("\x1b[A"));

    feed(emulator, "x\x1b[3;5Hy");
    const TerminalCell cell = emulator.screenLine(2).cell(4);
    EXPECT_EQ(cell.character(), static_cast<std::uint32_t>('y')) << "insert mode is off: y replaced x";
    EXPECT_TRUE(cell.foreground.isDefault());
    EXPECT_FALSE(cell.has(TerminalAttribute::Bold));

    // With the old margins 2 to 3 a line feed on row 4 would scroll nothing. That "first" reaches
    // the history shows the region spans the whole screen again.
    feed(emulator, "\x1b[4;1Htop\x1b[1;1Hfirst\x1b[4;1H\n");
    EXPECT_EQ(historyRows(emulator), QStringList{"first"}) << "the scrolling region was reset to the whole screen";
}

// libvterm 0.1.4 restores saved cursors and takes margins without checking them against the
// screen, and then places text outside it.
TEST(TerminalEmulator, CursorsAndMarginsStayOnTheScreen)
{
    struct Case {
        const char* name;
        const char* sequence;
    };
    // RESIZE is a marker and is never fed: the loop cuts the string there and shrinks the emulator
    // from 80x24 to 10x5 between the halves. A position such as row 20, column 70 is valid when
    // saved and lies outside the screen when it comes back.
    const Case cases[] = {
        {"cursor saved before a resize, restored after", "\x1b[20;70H\x1b" "7" "RESIZE" "\x1b" "8"},
        {"alternate screen left after a resize", "\x1b[20;70H\x1b[?1049h" "RESIZE" "\x1b[?1049l"},
        {"margins set before a resize, origin mode after", "\x1b[15;20r" "RESIZE" "\x1b[?6h"},
        {"margins below the screen", "RESIZE" "\x1b[7;9r\x1b[?6h"},
        {"left and right margins past the screen", "\x1b[?69h\x1b[60;70s" "RESIZE" "\x1b[?6h"},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(80, 24, 10);
        const QByteArray before = c.sequence;
        const qsizetype resizeAt = before.indexOf("RESIZE");
        emulator.feed(before.left(resizeAt));
        emulator.resize(10, 5);
        // The 6 is the length of the marker, so the second half starts right behind it.
        emulator.feed(before.mid(resizeAt + 6));
        const ScreenPoint cursor = emulator.cursorPosition();
        EXPECT_TRUE(cursor.row < 5 && cursor.column < 10) << c.name;
        feed(emulator, "X");
        EXPECT_TRUE(emulator.bufferText().contains(QLatin1Char('X'))) << c.name << ": text written after it is visible";
    }

    // Margins that do not fit are ignored: a line feed at the bottom scrolls the whole screen.
    TerminalEmulator emulator(10, 5, 10);
    // The bottom margin 9 lies below the five rows. Had the region been cut down to rows 3 to 5,
    // the line feed would scroll only those rows and "top" would stay on the screen.
    feed(emulator, "top\x1b[3;9r\x1b[5;1H\n");
    EXPECT_EQ(historyRows(emulator), QStringList{"top"});
}

// libvterm 0.1.4 keeps mouse tracking, bracketed paste, cursor keys and the alternate screen
// across RIS.
TEST(TerminalEmulator, FullResetClearsEveryMode)
{
    TerminalEmulator emulator(10, 4, 10);
    // "keep" is written to the primary screen before the switch, so the blank rows expected at the
    // end show that the reset clears that screen too and not only the alternate one.
    feed(emulator, "keep\r\n\x1b[?1049h\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?1htext");
    feed(emulator, "\x1b" "c");
    EXPECT_FALSE(emulator.isAlternateScreenActive());
    EXPECT_EQ(emulator.mouseTracking(), TerminalMouseTracking::None);
    EXPECT_EQ(emulator.mouseButtonInput(1, true, {0, 0}, 0), QByteArray());
    EXPECT_EQ(emulator.mouseEncoding(), TerminalMouseEncoding::Default);
    EXPECT_FALSE(emulator.isBracketedPasteEnabled());
    EXPECT_EQ(emulator.pasteInput("x"), QByteArray("x"));
    EXPECT_EQ(emulator.keyInput(TerminalKey::Up, 0), QByteArray("\x1b[A"));
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{0, 0}));
    EXPECT_EQ(screenRows(emulator), (QStringList{"", "", "", ""}));
}

TEST(TerminalEmulator, OscSequencesReachTheListenerWhole)
{
    TerminalEmulator emulator;
    RecordingListener listener;
    emulator.setListener(&listener);
    // The stream mixes both string terminators, BEL and ESC \, with printed text between two
    // sequences. Fed byte by byte, each body has to be gathered over many calls and still be
    // reported once and complete.
    const QByteArray stream = "\x1b]2;make \xc3\xa9\x01 all\x07" "out\x1b]7;file://host/home/me\x1b\\"
                              "\x1b]1337;Custom=1\x07\x1b]0;\x07";
    for (const char byte : stream)
        emulator.feed(QByteArray(1, byte));

    EXPECT_EQ(listener.titles, (QStringList{QStringLiteral("make é all"), QString()})) << "control characters are removed";
    EXPECT_EQ(emulator.title(), QString());
    EXPECT_EQ(listener.directories, QStringList{"file://host/home/me"});
    // Each of the four sequences is reported with its body, without introducer or terminator,
    // including the one with number 1337 that sets neither title nor directory. The empty title at
    // the end is a real change and clears the earlier one.
    EXPECT_EQ(listener.oscBodies.size(), 4);
    EXPECT_EQ(listener.oscBodies[2], QByteArray("1337;Custom=1"));
    EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("out"));

    // libvterm 0.1.4 prints the bodies of APC strings (a graphics query here) as text.
    feed(emulator, "\r\n>\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\<");
    // The two characters around the string stand side by side, so nothing of its body was printed.
    EXPECT_EQ(screenRows(emulator).at(1), QStringLiteral("><"));
}

TEST(TerminalEmulator, ColourQueriesAreAnsweredWithTheCurrentColours)
{
    TerminalEmulator emulator;
    RecordingListener listener;
    emulator.setListener(&listener);
    emulator.palette().setDefaultForeground({0x12, 0x34, 0x56});
    emulator.palette().setDefaultBackground({0xff, 0x00, 0x80});
    emulator.palette().setPaletteColor(1, {0xaa, 0xbb, 0xcc});

    struct Case {
        const char* query;
        QByteArray reply;
    };
    // Replies double each 8-bit channel to 16 bits, 0x12 becoming 1212, and end with the
    // terminator the query used. A second question mark after 10 asks for the next colour, 11. In
    // the palette query, index 300 is out of range and gets no answer, and setting colour 2
    // produces none either.
    const Case cases[] = {
        {"\x1b]10;?\x07", "\x1b]10;rgb:1212/3434/5656\x07"},
        {"\x1b]11;?\x1b\\", "\x1b]11;rgb:ffff/0000/8080\x1b\\"},
        {"\x1b]10;?;?\x07", "\x1b]10;rgb:1212/3434/5656\x07\x1b]11;rgb:ffff/0000/8080\x07"},
        {"\x1b]4;1;?;300;?;2;rgb:1/2/3\x07", "\x1b]4;1;rgb:aaaa/bbbb/cccc\x07"},
        {"\x1b]11;rgb:0/0/0\x07", ""},
        {"\x1b[c", "\x1b[?62;4;22c"},
    };
    for (const Case& c : cases) {
        // Replies accumulate in the listener, so without clearing them a case would also see the
        // answers to earlier queries.
        listener.replies.clear();
        feed(emulator, c.query);
        // The offset skips the leading escape character, which would otherwise go raw into the
        // failure message.
        EXPECT_EQ(listener.replies, c.reply) << c.query + 1;
    }
}

TEST(TerminalEmulator, DamageRecordsChangedRowsAndScrolls)
{
    TerminalEmulator emulator(10, 4, 10);
    // Damage accumulates until it is taken, so whatever creating the emulator recorded is removed
    // before the first real change.
    emulator.takeDamage();
    EXPECT_FALSE(emulator.hasDamage());

    feed(emulator, "\x1b[3;1Hx");
    TerminalDamage damage = emulator.takeDamage();
    EXPECT_FALSE(damage.full);
    EXPECT_TRUE(damage.isRowDamaged(2));
    EXPECT_FALSE(damage.isRowDamaged(0));
    EXPECT_TRUE(damage.cursor);
    EXPECT_TRUE(emulator.takeDamage().isEmpty()) << "taking the damage resets it";

    // The cursor is already on the bottom row, so both line feeds scroll and the count is 2.
    feed(emulator, "\x1b[4;1H\n\n");
    damage = emulator.takeDamage();
    EXPECT_EQ(damage.scrolledLines, 2);

    emulator.resize(12, 4);
    EXPECT_TRUE(emulator.takeDamage().full);
}

TEST(TerminalEmulator, BellAndCursorShape)
{
    TerminalEmulator emulator;
    RecordingListener listener;
    emulator.setListener(&listener);
    // The second BEL terminates the title sequence and must not ring, hence a count of one.
    feed(emulator, "\x07\x1b]2;no bell here\x07");
    EXPECT_EQ(listener.bells, 1);

    // Block comes last so that reaching it is a change from another shape, even if it is also the
    // initial one.
    const std::pair<const char*, TerminalCursorShape> shapes[] = {
        {"\x1b[5 q", TerminalCursorShape::Bar}, {"\x1b[3 q", TerminalCursorShape::Underline}, {"\x1b[2 q", TerminalCursorShape::Block}};
    for (const auto& [sequence, shape] : shapes) {
        feed(emulator, sequence);
        EXPECT_EQ(emulator.cursorShape(), shape) << sequence + 1;
    }
    feed(emulator, "\x1b[?25l");
    EXPECT_FALSE(emulator.isCursorVisible());
}

TEST(TerminalEmulator, ColoursAndAttributesAreStoredAsTheProgramChoseThem)
{
    TerminalEmulator emulator;
    // The letters a to d each record the pen at that moment: basic colours with bold and
    // underline, then an indexed foreground with a direct background, then reverse after a reset,
    // then default colours. Cells keep the palette index, not the resolved RGB value, so the
    // palette is applied only when a colour is resolved.
    feed(emulator, "\x1b[1;4;31;42ma\x1b[38;5;200;48;2;1;2;3mb\x1b[0;7mc\x1b[39;49md");
    const TerminalLine& line = emulator.screenLine(0);
    EXPECT_EQ(line.cell(0).foreground, TerminalColor::palette(1));
    EXPECT_EQ(line.cell(0).background, TerminalColor::palette(2));
    EXPECT_TRUE(line.cell(0).has(TerminalAttribute::Bold));
    // Underline is a value within a group of bits rather than a single flag, so it is masked out
    // before comparing.
    EXPECT_EQ(line.cell(0).attributes() & TerminalAttribute::UnderlineMask, TerminalAttribute::UnderlineSingle);
    EXPECT_EQ(line.cell(1).foreground, TerminalColor::palette(200));
    EXPECT_EQ(line.cell(1).background, TerminalColor::rgb(1, 2, 3));
    EXPECT_TRUE(line.cell(2).has(TerminalAttribute::Reverse));
    EXPECT_TRUE(line.cell(3).foreground.isDefault());

    const TerminalPalette& palette = emulator.palette();
    // The last argument says the cell is bold. It moves basic colour 1 to its bright counterpart 9
    // for the foreground only; the background stays 1.
    EXPECT_EQ(palette.resolve(TerminalColor::palette(1), TerminalPalette::Role::Foreground, true), TerminalPalette::xtermColor(9))
        << "bold basic colours are drawn bright";
    EXPECT_EQ(palette.resolve(TerminalColor::palette(1), TerminalPalette::Role::Background, true), TerminalPalette::xtermColor(1));
    EXPECT_EQ(palette.resolve({}, TerminalPalette::Role::Background), palette.defaultBackground());
    // In the colour cube 196 is 16 + 5 * 36, full red without green or blue. In the grey ramp 244
    // is step 12 from 232, and 8 + 12 * 10 is 128, or 0x80.
    EXPECT_EQ(TerminalPalette::xtermColor(196), (TerminalRgb{0xff, 0, 0}));
    EXPECT_EQ(TerminalPalette::xtermColor(244), (TerminalRgb{0x80, 0x80, 0x80}));

    // Erasing uses the current background colour.
    feed(emulator, "\x1b[44m\x1b[2K");
    // Only four cells were ever written, so the colour in cell 5 can only come from the erase.
    EXPECT_EQ(emulator.screenLine(0).cell(5).background, TerminalColor::palette(4));
}
