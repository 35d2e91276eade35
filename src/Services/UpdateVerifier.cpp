#include "Services/UpdateVerifier.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

namespace UpdateVerifier {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

constexpr qint64 chunkSize = 1 << 20;

// Feeds the file to `consume` a piece at a time; false when it cannot be read.
template <typename Consume>
bool readInPieces(const QString& path, Consume&& consume)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        consume(reinterpret_cast<const unsigned char*>(buffer.constData()), read);
    }
}

} // namespace

std::optional<Digests> digest(const QString& path, const QByteArray& publicKey, const QByteArray& signature)
{
    if (!sodiumReady())
        return std::nullopt;
    const bool checkSignature = publicKey.size() == crypto_sign_PUBLICKEYBYTES && signature.size() == crypto_sign_BYTES;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    crypto_sign_state state;
    crypto_sign_init(&state);
    const bool read = readInPieces(path, [&](const unsigned char* bytes, qint64 size) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(bytes), size));
        crypto_sign_update(&state, bytes, static_cast<unsigned long long>(size));
    });
    if (!read)
        return std::nullopt;
    Digests result;
    result.sha256 = QString::fromLatin1(hash.result().toHex());
    if (checkSignature) {
        result.signatureValid = crypto_sign_final_verify(&state,
                                                         reinterpret_cast<const unsigned char*>(signature.constData()),
                                                         reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    }
    return result;
}

QByteArray sign(const QString& path, const QByteArray& secretKey)
{
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!readInPieces(path, [&state](const unsigned char* bytes, qint64 size) {
            crypto_sign_update(&state, bytes, static_cast<unsigned long long>(size));
        }))
        return {};
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    if (crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char*>(secretKey.constData())) != 0)
        return {};
    return signature;
}

QByteArray releaseStatement(const QString& version, qint64 fileSize, const QString& sha256)
{
    const QJsonArray fields{QStringLiteral("Quillora release"), version, QString::number(fileSize), sha256.toLower()};
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

bool verifyDetached(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!sodiumReady() || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

QByteArray signDetached(const QByteArray& message, const QByteArray& secretKey)
{
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()))
        != 0)
        return {};
    return signature;
}

std::pair<QByteArray, QByteArray> makeKeyPair()
{
    if (!sodiumReady())
        return {};
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    return {publicKey, secretKey};
}

} // namespace UpdateVerifier
