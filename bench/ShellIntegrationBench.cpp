// Cost of watching a shell's output for integration messages: the OSC scan that every output
// batch goes through before the emulator sees it, and the input ledger that every keystroke
// batch goes through.
#include "Services/OSCSequenceScanner.h"
#include "Services/Remote/TerminalInputLedger.h"
#include "Services/TerminalIntegrationMessage.h"

#include <benchmark/benchmark.h>

namespace {

// A 64 KiB batch of coloured program output (the common case: ESC [ sequences, no OSC).
QByteArray colouredOutput()
{
    QByteArray batch;
    while (batch.size() < 64 * 1024)
        batch += "\x1b[1;32mdrwxr-xr-x\x1b[0m  5 user user 4096 Jan  1 12:00 \x1b[34msrc\x1b[0m\r\n";
    return batch;
}

// A batch as the line editor produces it while typing: one message per keystroke.
QByteArray typingOutput()
{
    const QByteArray nonce = "0123456789abcdef0123456789abcdef";
    QByteArray batch;
    QByteArray line;
    while (batch.size() < 64 * 1024) {
        line += 'x';
        batch += "\x1b]1337;CurrentCommand=" + nonce + ":" + line.right(40) + "\x07x";
    }
    return batch;
}

void scan(benchmark::State& state, const QByteArray& batch, bool parse)
{
    OSCSequenceScanner scanner;
    const QString nonce = QStringLiteral("0123456789abcdef0123456789abcdef");
    qint64 found = 0;
    for (auto _ : state) {
        scanner.scan(batch, [&](const QString& body, qsizetype) {
            ++found;
            if (parse)
                benchmark::DoNotOptimize(TerminalIntegrationMessage::parse(body, nonce));
        });
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(state.iterations() * batch.size());
}

void BM_ScanColouredOutput(benchmark::State& state)
{
    scan(state, colouredOutput(), false);
}
BENCHMARK(BM_ScanColouredOutput);

void BM_ScanAndParseTypingMessages(benchmark::State& state)
{
    scan(state, typingOutput(), true);
}
BENCHMARK(BM_ScanAndParseTypingMessages);

void BM_LedgerRecordsAPaste(benchmark::State& state)
{
    QByteArray paste;
    while (paste.size() < 16 * 1024)
        paste += "echo 'a line that was pasted' | tr a-z A-Z\n";
    const QDateTime at = QDateTime::currentDateTimeUtc();
    TerminalInputLedger ledger;
    for (auto _ : state)
        ledger.record(paste, at);
    state.SetBytesProcessed(state.iterations() * paste.size());
}
BENCHMARK(BM_LedgerRecordsAPaste);

} // namespace

BENCHMARK_MAIN();
