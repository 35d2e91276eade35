// The program-output path: stream scanner, sequence guard, emulator and screen model, fed in
// pieces with resizes in between. Input: four header bytes (columns, rows, a seed for the
// piece sizes and resizes, a history limit), then the bytes a program prints.
#include "FuzzSupport.h"

#include "Platform/Terminal/TerminalEmulator.h"
#include "Platform/Terminal/TerminalEmulatorListener.h"
#include "Platform/Terminal/TerminalSearch.h"

#include <cstddef>
#include <cstdint>

namespace {

class Listener final : public TerminalEmulatorListener {
public:
    void terminalReply(const QByteArray& bytes) override { replied += static_cast<std::size_t>(bytes.size()); }
    std::size_t replied = 0;
};

void checkModel(const TerminalEmulator& emulator)
{
    const ScreenPoint cursor = emulator.cursorPosition();
    if (cursor.row < 0 || cursor.row >= emulator.rows() || cursor.column < 0 || cursor.column >= emulator.columns())
        FuzzSupport::fail();
    const TerminalBuffer& buffer = emulator.activeBuffer();
    if (buffer.rows() != emulator.rows())
        FuzzSupport::fail();
    for (int row = 0; row < emulator.rows(); ++row) {
        const TerminalLine& line = emulator.screenLine(row);
        if (line.columns() != emulator.columns())
            FuzzSupport::fail();
        for (int column = 0; column < line.columns(); ++column) {
            if (line.cell(column).isWideTail() && (column == 0 || !line.cell(column - 1).has(TerminalAttribute::Wide)))
                FuzzSupport::fail();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    FuzzSupport::Random random(data[2]);
    TerminalEmulator emulator(1 + data[0] % 120, 1 + data[1] % 40, data[3] % 64);
    Listener listener;
    emulator.setListener(&listener);

    const char* stream = reinterpret_cast<const char*>(data + 4);
    std::size_t left = size - 4;
    while (left > 0) {
        const std::size_t piece = std::min<std::size_t>(left, 1 + random.below(96));
        emulator.feed(stream, piece);
        stream += piece;
        left -= piece;
        if (random.below(8) == 0)
            emulator.resize(1 + random.below(120), 1 + random.below(40));
        if (random.below(64) == 0)
            emulator.setHistoryLimit(random.below(64));
        if (random.below(4) == 0)
            emulator.takeDamage();
        checkModel(emulator);
    }

    // Read the model back the ways the view does.
    const TerminalBuffer& buffer = emulator.activeBuffer();
    const QString text = emulator.textBetween({0, 0}, {buffer.lineCount(), 0});
    const QString all = emulator.bufferText();
    if (!text.isEmpty())
        TerminalSearch::find(buffer, text.left(3), Qt::CaseInsensitive, TerminalSearch::Direction::Backward);
    emulator.keyInput(TerminalKey::Up, TerminalModifier::Shift);
    emulator.mouseButtonInput(1, true, {emulator.rows() - 1, emulator.columns() - 1}, 0);
    emulator.pasteInput(QString::fromUtf8(stream - (size - 4), static_cast<qsizetype>(std::min<std::size_t>(size - 4, 64))));
    (void)all;
    return 0;
}
