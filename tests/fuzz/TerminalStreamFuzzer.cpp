// The program-output path: stream scanner, sequence guard, emulator and screen model, fed in
// pieces with resizes in between. Input: four header bytes (columns, rows, a seed for the
// piece sizes, resizes and cell size, a history limit), then the bytes a program prints.
//
// Emulators are kept between inputs, one for each screen size lately asked for (constructing
// or resizing one costs more than most inputs do): an input takes the one of its size, and
// leaves it blank, without history and at that size again. What an input allocates is then
// released before it returns, unless it made the emulator (libFuzzer runs an input a second
// time, looking for leaks, whenever it allocates more than it frees).
//
// Work is bounded per input byte: the memory allocated while the input is fed may not exceed
// a fixed amount per byte fed (a sequence that makes the terminal allocate or clear far more
// than it says, such as an image of a declared but never drawn size, is a finding), and the
// sixel images the input left are decoded as the view would and must stay within the
// decoder's own bound.
#include "FuzzSupport.h"

#include "Platform/Terminal/TerminalEmulator.h"
#include "Platform/Terminal/TerminalEmulatorListener.h"
#include "Platform/Terminal/TerminalSearch.h"
#include "Platform/Terminal/TerminalSixelDecoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class Listener final : public TerminalEmulatorListener {
public:
    void terminalReply(const QByteArray& bytes) override { replied += static_cast<std::size_t>(bytes.size()); }
    std::size_t replied = 0;
};

// The most bytes the terminal may allocate for one byte of a program's output, and a
// constant allowance on top. A line that scrolls into the history costs its cells (a few
// kilobytes), an inflated image about two kilobytes per compressed byte; a canvas cleared for
// a size the sequence only declared costs megabytes.
constexpr std::size_t allocationPerByte = 32 * 1024;
constexpr std::size_t allocationAllowance = 512 * 1024;

bool countingAllocations = false;
std::size_t allocatedBytes = 0;

void noteAllocation(const volatile void*, std::size_t size)
{
    if (countingAllocations)
        allocatedBytes += size;
}

void noteFree(const volatile void*) {}

void checkCursorAndSize(const TerminalEmulator& emulator)
{
    const ScreenPoint cursor = emulator.cursorPosition();
    if (cursor.row < 0 || cursor.row >= emulator.rows() || cursor.column < 0 || cursor.column >= emulator.columns())
        FuzzSupport::fail();
    if (emulator.activeBuffer().rows() != emulator.rows())
        FuzzSupport::fail();
}

void checkCells(const TerminalEmulator& emulator)
{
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

constexpr int maximumColumns = 120;
constexpr int maximumRows = 40;

// The emulators kept, by screen size; the one used least recently goes when a new size would
// make more than `maximumKept`.
class EmulatorPool {
public:
    static constexpr int maximumKept = 64;

    // The emulator of that size, in the state a full reset leaves and without history lines.
    TerminalEmulator& take(int columns, int rows)
    {
        Slot& slot = m_slots[static_cast<std::size_t>((columns - 1) * maximumRows + rows - 1)];
        slot.lastUse = ++m_uses;
        if (!slot.emulator) {
            if (m_kept == maximumKept)
                dropLeastRecentlyUsed();
            slot.emulator = std::make_unique<TerminalEmulator>(columns, rows, 0);
            ++m_kept;
        }
        return *slot.emulator;
    }

    // Brings the emulator back to the state take() hands out: CAN ends whatever sequence the
    // input left open; RIS, ED 3 and an empty title leave a blank screen without history lines
    // or title; a resize undoes any the input made.
    static void giveBack(TerminalEmulator& emulator, int columns, int rows)
    {
        emulator.setListener(nullptr);
        emulator.feed(QByteArrayLiteral("\x18\x1b" "c\x1b[3J\x1b]2;\x1b\\"));
        emulator.resize(columns, rows);
        emulator.takeDamage();
    }

private:
    struct Slot {
        std::unique_ptr<TerminalEmulator> emulator;
        std::uint64_t lastUse = 0;
    };

    void dropLeastRecentlyUsed()
    {
        Slot* oldest = nullptr;
        for (Slot& slot : m_slots) {
            if (slot.emulator && slot.lastUse < m_uses && (!oldest || slot.lastUse < oldest->lastUse))
                oldest = &slot;
        }
        oldest->emulator.reset();
        --m_kept;
    }

    std::array<Slot, maximumColumns * maximumRows> m_slots;
    std::uint64_t m_uses = 0;
    int m_kept = 0;
};

void feedCounted(TerminalEmulator& emulator, const char* data, std::size_t size, std::size_t& fed)
{
    countingAllocations = true;
    emulator.feed(data, size);
    countingAllocations = false;
    fed += size;
    if (allocatedBytes > allocationAllowance + allocationPerByte * fed)
        FuzzSupport::fail();
}

} // namespace

// Present when the sanitizers are linked in (the fuzz build); absent in a plain build that
// replays the corpus, which then runs without the allocation bound.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    if (__sanitizer_install_malloc_and_free_hooks)
        __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    static auto* const pool = new EmulatorPool;
    static Listener listener;
    const int columns = 1 + data[0] % maximumColumns;
    const int rows = 1 + data[1] % maximumRows;
    TerminalEmulator* const emulator = &pool->take(columns, rows);
    FuzzSupport::Random random(data[2]);
    // An unchanged limit is not set again: setting it, even to the same value, can reallocate
    // the history's ring.
    if (emulator->historyLimit() != data[3] % 64)
        emulator->setHistoryLimit(data[3] % 64);
    emulator->setCellPixelSize(1 + random.below(24), 1 + random.below(40));
    emulator->takeDamage();
    emulator->setListener(&listener);

    allocatedBytes = 0;
    std::size_t fed = 0;
    const char* stream = reinterpret_cast<const char*>(data + 4);
    std::size_t left = size - 4;
    while (left > 0) {
        const std::size_t piece = std::min<std::size_t>(left, 1 + random.below(random.below(8) == 0 ? 4096 : 96));
        feedCounted(*emulator, stream, piece, fed);
        stream += piece;
        left -= piece;
        if (random.below(64) == 0)
            emulator->resize(1 + random.below(maximumColumns), 1 + random.below(maximumRows));
        if (random.below(64) == 0)
            emulator->setHistoryLimit(random.below(64));
        if (random.below(4) == 0)
            emulator->takeDamage();
        checkCursorAndSize(*emulator);
    }
    // Every cell of the screen, for one input in four: as costly as a short input is.
    if (random.below(4) == 0)
        checkCells(*emulator);

    // Decode the sixel images left as the view would: within the image's size, and within the
    // decoder's bound for its bytes.
    const TerminalImageStore& images = emulator->images();
    int decoded = 0;
    for (const TerminalImageStore::Placement& placement : images.placements()) {
        const TerminalImageStore::Image* image = images.image(placement.imageId);
        if (!image || image->format != TerminalImageStore::Format::Sixel || ++decoded > 4)
            continue;
        const TerminalSixelDecoder::Image pixels = TerminalSixelDecoder::decode(image->data, {image->width, image->height});
        if (pixels.width != image->width || pixels.height != image->height
            || pixels.work > TerminalSixelDecoder::workPerByte * static_cast<std::uint64_t>(image->data.size()))
            FuzzSupport::fail();
    }

    // Read the model back the ways the view does, and ask it for input in the modes the output
    // set, for one input in sixteen: that costs more than most inputs do.
    if (random.below(16) == 0) {
        const TerminalBuffer& buffer = emulator->activeBuffer();
        const QString text = emulator->textBetween({0, 0}, {buffer.lineCount(), 0});
        if (!text.isEmpty())
            TerminalSearch::find(buffer, text.left(3), Qt::CaseInsensitive, TerminalSearch::Direction::Backward);
        emulator->bufferText();
        emulator->keyInput(TerminalKey::Up, TerminalModifier::Shift);
        emulator->mouseButtonInput(1, true, {emulator->rows() - 1, emulator->columns() - 1}, 0);
        emulator->pasteInput(QString::fromUtf8(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(std::min<std::size_t>(size - 4, 64))));
    }
    EmulatorPool::giveBack(*emulator, columns, rows);
    return 0;
}
