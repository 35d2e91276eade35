// Messages of the remote integration as they arrive in OSC 1337 bodies: the loader reply, the
// keyed messages (listings, transfers, status) and their fields, and the listing block's
// NUL-separated records.
#include "FuzzSupport.h"

#include "Services/Remote/RemoteListingDecoder.h"
#include "Services/Remote/RemoteShellMessageParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RemoteShellMessageParser::parse(text);
    RemoteShellMessageParser::parse(QStringLiteral("1337;QuilloraR=") + text);
    RemoteShellMessageParser::parse(QStringLiteral("1337;QuilloraRL=") + text);
    RemoteShellMessageParser::parseLoader(text);
    RemoteShellMessageParser::parseMessage(text);
    RemoteShellMessageParser::fields(text.split(QLatin1Char(';')));
    RemoteListingDecoder::decode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                                 QStringLiteral("/srv/fuzz"));
    return 0;
}
