// The zsh history file reader: metafied bytes, extended and plain lines, and the tokenizer
// that command assistance runs over every command.
//
// Histories are kept small (longer inputs are skipped at once): the parser's cost grows with
// the length of the file, its rules with the shape of a few lines, and a run explores far more
// shapes at thousands of inputs a second than at a few dozen.
#include "FuzzSupport.h"

#include "Platform/ManualClock.h"
#include "Services/CommandHistoryParser.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t maximumHistoryBytes = 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > maximumHistoryBytes)
        return -1; // not added to the corpus
    static ManualClock clock;
    static const CommandHistoryParser parser(&clock);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray plain = CommandHistoryParser::unmetafy(bytes);
    const std::vector<CommandEntry> entries = parser.parseContent(QString::fromUtf8(plain));
    if (entries.size() > static_cast<std::size_t>(CommandHistoryParser::maxEntries))
        FuzzSupport::fail();
    CommandHistoryParser::tokenize(QString::fromUtf8(bytes));
    return 0;
}
