// The local integration channel: the OSC scanner over shell output in pieces, each body
// through the message parser (with and without an expected nonce) and OSC 7 bodies through the
// working-directory rule. Input: one byte that sets the piece size, then shell output.
#include "FuzzSupport.h"

#include "Services/OSCSequenceScanner.h"
#include "Services/TerminalIntegrationMessage.h"
#include "Services/WorkingDirectoryReport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t pieceSize = 1 + data[0] % 64;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    static const QString nonce = QStringLiteral("00112233445566778899aabbccddeeff");

    OSCSequenceScanner scanner;
    for (qsizetype offset = 0; offset < length; offset += static_cast<qsizetype>(pieceSize)) {
        const qsizetype piece = std::min<qsizetype>(static_cast<qsizetype>(pieceSize), length - offset);
        scanner.scan(stream + offset, piece, [&](const QString& body, qsizetype end) {
            if (end < 0 || end > piece || body.size() > OSCSequenceScanner::maximumBodySize)
                FuzzSupport::fail();
            TerminalIntegrationMessage::parse(body, nonce);
            TerminalIntegrationMessage::parse(body, QString());
            if (body.startsWith(QLatin1String("7;")))
                WorkingDirectoryReport::directory(body.mid(2), QStringLiteral("localhost"));
        });
    }
    // Whole input as one body too: the parsers see every shape, not only what the scanner lets by.
    const QString whole = QString::fromUtf8(stream, length);
    TerminalIntegrationMessage::parse(whole, nonce);
    WorkingDirectoryReport::directory(whole, QStringLiteral("localhost"));
    return 0;
}
