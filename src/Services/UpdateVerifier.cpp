#include "Services/UpdateVerifier.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

namespace UpdateVerifier {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

constexpr qint64 chunkSize = 1 << 20;

} // namespace

std::optional<Digests> digest(const QString& path, const QByteArray& publicKey, const QByteArray& signature)
{
    if (!sodiumReady())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const bool checkSignature = publicKey.size() == crypto_sign_PUBLICKEYBYTES && signature.size() == crypto_sign_BYTES;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), read));
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()), static_cast<unsigned long long>(read));
    }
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return {};
        if (read == 0)
            break;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()), static_cast<unsigned long long>(read));
    }
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    if (crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char*>(secretKey.constData())) != 0)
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
