#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Checks a downloaded release archive against its manifest: the SHA-256 digest and the
// detached Ed25519 signature (the pre-hashed form, so the archive is read in pieces and never
// held in memory whole). Blocking: call it off the main thread.
namespace UpdateVerifier {

struct Digests {
    QString sha256;         // lower-case hexadecimal
    bool signatureValid = false;
};

// Reads the file once, computing its SHA-256 and, when `publicKey` (32 bytes) and `signature`
// (64 bytes) are given, verifying the signature. Absent when the file cannot be read.
std::optional<Digests> digest(const QString& path, const QByteArray& publicKey, const QByteArray& signature);

// Signs the file with a 64-byte secret key (the release tool and tests); empty on failure.
QByteArray sign(const QString& path, const QByteArray& secretKey);

// A new key pair: {public key (32 bytes), secret key (64 bytes)}.
std::pair<QByteArray, QByteArray> makeKeyPair();

} // namespace UpdateVerifier
