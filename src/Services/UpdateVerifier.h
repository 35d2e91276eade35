#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Checks a downloaded release against its manifest. Two Ed25519 signatures vouch for it:
//  - the archive's own ("signature"): the pre-hashed form, so the archive is read in pieces and
//    never held in memory whole;
//  - the release statement's ("releaseSignature"): a short text naming the version, the size
//    and the SHA-256 digest, the three values the decision to install rests on, so an archive
//    signed for one version cannot be offered as another.
// digest() is blocking: call it off the main thread.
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

// The bytes a release statement signs: a compact JSON array of a fixed tag, the version, the
// size in bytes and the digest in lower case. JSON's quoting keeps every field apart, so no two
// different statements share their bytes.
QByteArray releaseStatement(const QString& version, qint64 fileSize, const QString& sha256);

// Whether `signature` (64 bytes) is `message`'s Ed25519 signature by `publicKey` (32 bytes).
bool verifyDetached(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

// `message`'s Ed25519 signature with a 64-byte secret key (the release tool and tests); empty
// on failure.
QByteArray signDetached(const QByteArray& message, const QByteArray& secretKey);

// A new key pair: {public key (32 bytes), secret key (64 bytes)}.
std::pair<QByteArray, QByteArray> makeKeyPair();

} // namespace UpdateVerifier
