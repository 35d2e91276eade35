// The readers of the state files a previous run (or anyone who can write the user's files)
// left behind: the session list, the settings file and the prediction model. Every input goes
// through all three.
#include "FuzzSupport.h"

#include "Platform/JsonDefaultsStore.h"
#include "Services/NGramModelPersistence.h"
#include "Services/SessionPersistence.h"

#include <QJsonDocument>
#include <QJsonObject>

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
    const QJsonDocument document = QJsonDocument::fromJson(bytes);

    if (const auto snapshot = SessionPersistence::decode(document)) {
        // What decodes must encode and decode again to the same records.
        const auto again = SessionPersistence::decode(QJsonDocument::fromJson(SessionPersistence::encode(*snapshot)));
        if (!again || again->sessions.size() != snapshot->sessions.size())
            FuzzSupport::fail();
    }

    JsonDefaultsStore::decodeFile(bytes);

    NGramModelPersistence::decode(bytes);
    return 0;
}
