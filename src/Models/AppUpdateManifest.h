#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed document, a JSON object:
//
//   "version"          string   the offered release
//   "downloadURL"      string   where the release archive is downloaded from (a URL)
//   "releaseNotesURL"  string or null, optional
//   "sha256"           string   SHA-256 of the archive, hexadecimal, either case
//   "fileSize"         integer  size of the archive in bytes
//   "signature"        string, optional here: the archive's Ed25519 signature in Base64
//   "releaseSignature" string, optional here: the Ed25519 signature, in Base64, of the release
//                      statement (UpdateVerifier::releaseStatement) of "version", "fileSize"
//                      and "sha256"
//
// Further keys are ignored. A missing required key, a value of the wrong type or a string that
// is no URL makes the whole document undecodable. The signatures are optional in the document
// so that a feed without them still decodes; the download refuses such a release.
struct AppUpdateManifest {
    QString version;
    QUrl downloadURL;
    std::optional<QUrl> releaseNotesURL;
    QString sha256;
    qint64 fileSize = 0;
    std::optional<QString> signature;
    std::optional<QString> releaseSignature;

    static std::optional<AppUpdateManifest> decode(const QByteArray& json);
};
