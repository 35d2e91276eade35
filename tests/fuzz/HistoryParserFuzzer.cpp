// The zsh history file reader: metafied bytes, extended and plain lines, and the tokenizer
// that command assistance runs over every command.
#include "FuzzSupport.h"

#include "Platform/ManualClock.h"
#include "Services/CommandHistoryParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ManualClock clock;
    static const CommandHistoryParser parser(&clock);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray plain = CommandHistoryParser::unmetafy(bytes);
    const std::vector<CommandEntry> entries = parser.parseContent(QString::fromUtf8(plain));
    if (entries.size() > static_cast<std::size_t>(CommandHistoryParser::maxEntries))
        FuzzSupport::fail();
    CommandHistoryParser::tokenize(QString::fromUtf8(bytes));
    return 0;
}
