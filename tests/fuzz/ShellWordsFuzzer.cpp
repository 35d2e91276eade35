// Shell word splitting and quoting: a quoted word must split back into itself.
#include "FuzzSupport.h"

#include "Services/Remote/ShellWords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Malformed UTF-8 becomes replacement characters here, so the round trip below compares
    // decoded text, while quotedBytes gets the raw input.
    const QString line = QString::fromUtf8(bytes);
    const QStringList words = ShellWords::split(line);
    ShellWords::indexOfProgram(words);
    ShellWords::quotedBytes(bytes);
    if (!line.isEmpty() && !line.contains(QChar(0))) {
        // The comparison is with a one-element list: a line such as `a b` must come back as one
        // word, since two words fail as surely as changed text.
        const QStringList again = ShellWords::split(ShellWords::quoted(line));
        if (again != QStringList{line})
            FuzzSupport::fail();
    }
    return 0;
}
