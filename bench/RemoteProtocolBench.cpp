// Speed of the remote protocol's hot paths.
//
//   BM_ParseDownloadPiece  one "dld" body of 6,144 base64 characters, as every download piece
//                          passes through the parser (about 230 pieces per MiB)
//   BM_DataBlock           the upload data lines of a file (uploads go up to 512 MB)
//   BM_QuoteWord           quoting a path with a space and a quote for the remote shell
#include "Services/Remote/RemoteShellMessageParser.h"
#include "Services/Remote/RemoteShellScript.h"
#include "Services/Remote/ShellWords.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ParseDownloadPiece(benchmark::State& state)
{
    const QString body = QStringLiteral("1337;QuilloraR=") + RemoteShellScript::makeToken(32) + QStringLiteral(";dld;op=")
        + RemoteShellScript::makeToken(8) + QStringLiteral(";d=") + QString(6144, QLatin1Char('Q'));
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteShellMessageParser::parse(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ParseDownloadPiece);

void BM_DataBlock(benchmark::State& state)
{
    const QByteArray data(state.range(0), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteShellScript::dataBlock(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_DataBlock)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_QuoteWord(benchmark::State& state)
{
    const QString word = QStringLiteral("/home/al/projects/it's a file (copy).txt");
    for (auto _ : state)
        benchmark::DoNotOptimize(ShellWords::quoted(word));
}
BENCHMARK(BM_QuoteWord);

} // namespace

BENCHMARK_MAIN();
