// Throughput of the screen model against libvterm's own screen layer (VTermScreen), fed the
// same byte streams with a 10,000-line scrollback, and the memory a stored scrollback line
// costs. Run in a Release build:
//
//     bench_terminal                       all workloads, then a table of ratios
//     bench_terminal --benchmark_filter=Lines
//     bench_terminal --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//                                          medians, for a busy machine
//
// Workloads: short lines ("N\r\n"), plain ASCII lines of about 100 characters, lines of
// SGR-coloured words, UTF-8 text with CJK (double-width) characters, Latin text with accented
// letters and punctuation (two- and three-byte UTF-8), emoji with variation selectors and
// joiners, and full-screen redraws positioned with CUP. CjkWords, LatinWords and SgrWords are the
// cjk, latin and sgr workloads of scripts/bench-e2e (bench/e2e/workloads.py) as the terminal
// receives them (line ends in CR LF), so the engine's share of those runs can be tried alone.
#include "Platform/Terminal/TerminalEmulator.h"
#include "ThroughputReporter.h"
#include "WorkloadLines.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <malloc.h>

#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int historyLimit = 10000;
constexpr std::size_t streamSize = 8 << 20; // bytes fed per iteration

enum class Workload {
    ShortLines,
    AsciiLines,
    ColouredLines,
    WideText,
    LatinText,
    Emoji,
    Redraws,
    ScatteredWrites,
    CjkWords,
    LatinWords,
    SgrWords,
};

const char* workloadName(Workload workload)
{
    switch (workload) {
    case Workload::ShortLines: return "ShortLines";
    case Workload::AsciiLines: return "AsciiLines";
    case Workload::Emoji: return "Emoji";
    case Workload::ColouredLines: return "ColouredLines";
    case Workload::WideText: return "WideText";
    case Workload::LatinText: return "LatinText";
    case Workload::Redraws: return "Redraws";
    case Workload::ScatteredWrites: return "ScatteredWrites";
    case Workload::CjkWords: return "CjkWords";
    case Workload::LatinWords: return "LatinWords";
    case Workload::SgrWords: return "SgrWords";
    }
    return "";
}

std::string makeStream(Workload workload, int columns, int rows)
{
    std::string stream;
    stream.reserve(streamSize + 4096);
    unsigned n = 0;
    std::mt19937 random(42);
    char buffer[256];
    while (stream.size() < streamSize) {
        switch (workload) {
        case Workload::ShortLines:
            std::snprintf(buffer, sizeof buffer, "%u\r\n", n++);
            stream += buffer;
            break;
        case Workload::AsciiLines:
            std::snprintf(buffer, sizeof buffer, "%8u  drwxr-xr-x  2 user group  4096 Dec 16 12:00 some/longer/path/name/file.txt  ok\r\n", n++);
            stream += buffer;
            break;
        case Workload::Emoji:
            stream += "\xf0\x9f\x98\x80 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xe2\x9d\xa4\xef\xb8\x8f \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 "
                      "\xf0\x9f\x9a\x80 done \xe2\x9c\x93\r\n";
            ++n;
            break;
        case Workload::ColouredLines:
            for (int word = 0; word < 8; ++word) {
                std::snprintf(buffer, sizeof buffer, "\x1b[%d;38;5;%um%s\x1b[0m ", word % 2, (n * 7 + static_cast<unsigned>(word) * 13) % 256,
                              word % 3 == 0 ? "coloured" : "text");
                stream += buffer;
            }
            stream += "\x1b[48;2;30;60;90mend\x1b[m\r\n";
            ++n;
            break;
        case Workload::WideText:
            stream += "日本語のテキスト と English mixed — café naïve 中文字符 ✓ ";
            stream += (n++ % 3 == 0) ? "\xf0\x9f\x98\x80 emoji\r\n" : "更多的文字在这里\r\n";
            break;
        case Workload::LatinText:
            std::snprintf(buffer, sizeof buffer, "%u Größe façade naïve café — ½ € déjà vu, Ærøskøbing über Straße «très» ", n++);
            stream += buffer;
            stream += "señor São Paulo Łódź\r\n";
            break;
        case Workload::Redraws:
            // One frame of a full-screen program: every row repositioned and rewritten.
            for (int row = 1; row <= rows; ++row) {
                std::snprintf(buffer, sizeof buffer, "\x1b[%d;1H\x1b[%dm%5u \x1b[m", row, 30 + row % 8, n + static_cast<unsigned>(row));
                stream += buffer;
                stream.append(static_cast<std::size_t>(columns / 2), static_cast<char>('a' + (n + static_cast<unsigned>(row)) % 26));
                stream += "\x1b[K";
            }
            stream += "\x1b[H";
            ++n;
            break;
        case Workload::ScatteredWrites: {
            // A full-screen program updating here and there: a jump to a cell, a colour from the
            // 256 and a short word (what scripts/bench-e2e's alternate-screen workload sends).
            static const char* const words[] = {"ok", "load", "42.0%", "idle", "ERROR", "cpu0", "net", "12:00:01"};
            n = n * 1103515245u + 12345u;
            std::snprintf(buffer, sizeof buffer, "\x1b[%u;%uH\x1b[38;5;%um%s", 1 + (n >> 8) % static_cast<unsigned>(rows),
                          1 + (n >> 16) % static_cast<unsigned>(columns), (n >> 4) % 256, words[(n >> 12) % 8]);
            stream += buffer;
            break;
        }
        case Workload::CjkWords:
            WorkloadLines::append(stream, WorkloadLines::Kind::Cjk, random, "\r\n");
            break;
        case Workload::LatinWords:
            WorkloadLines::append(stream, WorkloadLines::Kind::Latin, random, "\r\n");
            break;
        case Workload::SgrWords:
            WorkloadLines::append(stream, WorkloadLines::Kind::Sgr, random, "\r\n");
            break;
        }
    }
    return stream;
}

const std::string& stream(Workload workload, int columns, int rows)
{
    static std::map<std::tuple<int, int, int>, std::string> streams;
    const auto key = std::make_tuple(static_cast<int>(workload), columns, rows);
    auto it = streams.find(key);
    if (it == streams.end())
        it = streams.emplace(key, makeStream(workload, columns, rows)).first;
    return it->second;
}

// Feeds in reads of 4 KiB, as a pseudo-terminal delivers them.
template <typename Feed>
void feedInReads(const std::string& bytes, Feed&& feed)
{
    constexpr std::size_t read = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += read)
        feed(bytes.data() + at, std::min(read, bytes.size() - at));
}

void modelThroughput(benchmark::State& state, Workload workload)
{
    const int columns = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const std::string& bytes = stream(workload, columns, rows);
    TerminalEmulator emulator(columns, rows, historyLimit);
    for (auto _ : state) {
        feedInReads(bytes, [&](const char* data, std::size_t size) { emulator.feed(data, size); });
        benchmark::DoNotOptimize(emulator.cursorPosition());
        emulator.takeDamage();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// libvterm's screen layer with a scrollback of the same limit, cells copied as it pushes them.
struct BaselineScrollback {
    std::deque<std::vector<VTermScreenCell>> lines;
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        auto* self = static_cast<BaselineScrollback*>(user);
        if (self->lines.size() >= static_cast<std::size_t>(historyLimit))
            self->lines.pop_front();
        self->lines.emplace_back(cells, cells + columns);
        return 1;
    }
};

void baselineThroughput(benchmark::State& state, Workload workload)
{
    const int columns = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const std::string& bytes = stream(workload, columns, rows);
    VTerm* vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    BaselineScrollback scrollback;
    VTermScreenCallbacks callbacks = {};
    callbacks.sb_pushline = BaselineScrollback::pushLine;
    vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        feedInReads(bytes, [&](const char* data, std::size_t size) { vterm_input_write(vterm, data, size); });
        vterm_screen_flush_damage(screen);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    vterm_free(vterm);
}

// Bytes per stored history line: 10,000 lines of 80 columns of text, measured by the model's
// own accounting and by the allocator.
void scrollbackMemory(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(0));
    std::string line;
    for (int i = 0; line.size() < static_cast<std::size_t>(columns); ++i)
        line += static_cast<char>('a' + i % 26);
    line.resize(static_cast<std::size_t>(columns));
    for (auto _ : state) {
        const std::size_t heapBefore = mallinfo2().uordblks;
        auto* emulator = new TerminalEmulator(columns, 24, historyLimit);
        const std::size_t modelBefore = emulator->memoryUsage();
        for (int i = 0; i < historyLimit + 24; ++i) {
            // No CR LF after the last column: written as "text\r\n" so no line wraps.
            emulator->feed(line.data(), line.size() - 1);
            emulator->feed("\r\n", 2);
        }
        const std::size_t heapAfter = mallinfo2().uordblks;
        state.counters["history_lines"] = emulator->primaryBuffer().historySize();
        state.counters["model_bytes_per_line"] = static_cast<double>(emulator->memoryUsage() - modelBefore) / historyLimit;
        state.counters["heap_bytes_per_line"] = static_cast<double>(heapAfter - heapBefore) / historyLimit;
        state.counters["heap_MB_total"] = static_cast<double>(heapAfter - heapBefore) / (1024.0 * 1024.0);
        delete emulator;
    }
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({80, 24})->Args({200, 50})->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

} // namespace

#define QUILLORA_WORKLOAD(name)                                                                                   \
    BENCHMARK_CAPTURE(modelThroughput, name, Workload::name)->Apply(sizes);                                       \
    BENCHMARK_CAPTURE(baselineThroughput, name, Workload::name)->Apply(sizes);

QUILLORA_WORKLOAD(ShortLines)
QUILLORA_WORKLOAD(AsciiLines)
QUILLORA_WORKLOAD(ColouredLines)
QUILLORA_WORKLOAD(WideText)
QUILLORA_WORKLOAD(LatinText)
QUILLORA_WORKLOAD(Emoji)
QUILLORA_WORKLOAD(Redraws)
QUILLORA_WORKLOAD(ScatteredWrites)
QUILLORA_WORKLOAD(CjkWords)
QUILLORA_WORKLOAD(LatinWords)
QUILLORA_WORKLOAD(SgrWords)
BENCHMARK(scrollbackMemory)->Arg(80)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-16s %-8s %12s %12s %8s\n", "workload", "size", "model MB/s", "VTermScreen", "ratio");
    for (const Workload workload : {Workload::ShortLines, Workload::AsciiLines, Workload::ColouredLines, Workload::WideText,
                                    Workload::LatinText, Workload::Emoji, Workload::Redraws,
                                    Workload::ScatteredWrites, Workload::CjkWords, Workload::LatinWords, Workload::SgrWords}) {
        for (const char* size : {"80/24", "200/50"}) {
            const std::string suffix = std::string(workloadName(workload)) + "/" + size;
            const double model = reporter.rate("modelThroughput/" + suffix);
            const double baseline = reporter.rate("baselineThroughput/" + suffix);
            if (model <= 0 || baseline <= 0)
                continue;
            std::printf("%-16s %-8s %12.1f %12.1f %7.1fx\n", workloadName(workload), size, model / 1e6, baseline / 1e6,
                        model / baseline);
        }
    }
    benchmark::Shutdown();
    return 0;
}
