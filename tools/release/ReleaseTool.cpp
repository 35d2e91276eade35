// Signs releases for the self-updater.
//
//   quillora_release_tool keygen FOLDER     writes FOLDER/public.key (Base64, the value of the
//                                           "appUpdater.publicKey" setting) and FOLDER/secret.key
//                                           (mode 0600)
//   quillora_release_tool sign SECRET FILE  prints FILE's signature in Base64 (the feed's
//                                           "signature")
//   quillora_release_tool feed SECRET ARCHIVE URL
//                                           prints the feed document ("update-feed.json") of a
//                                           release archive downloaded from URL: the version
//                                           the archive's tree names, its size and SHA-256, its
//                                           signature and the signature of the statement of
//                                           those three ("releaseSignature")
#include "Services/UpdateInstaller.h"
#include "Services/UpdateVerifier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

int usage()
{
    std::fputs("usage: quillora_release_tool keygen FOLDER | sign SECRET-KEY FILE | feed SECRET-KEY ARCHIVE URL\n", stderr);
    return 2;
}

int failure(const char* text)
{
    std::fprintf(stderr, "quillora_release_tool: %s\n", text);
    return 1;
}

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(permissions);
    return file.write(bytes) == bytes.size();
}

std::optional<QByteArray> readSecretKey(const QString& path)
{
    QFile secret(path);
    if (!secret.open(QIODevice::ReadOnly))
        return std::nullopt;
    return secret.readAll();
}

// The first line of the version file inside a release archive, trimmed; absent when the archive
// cannot be read or holds no such file. The statement is signed for what the tree itself says,
// so a release cannot be labelled with another version by mistake.
std::optional<QString> archivedVersion(const QString& path)
{
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK)
        return std::nullopt;
    const QString wanted = QString::fromLatin1(UpdateInstaller::versionFile);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        QString name = QString::fromUtf8(archive_entry_pathname(entry));
        if (name.startsWith(QLatin1String("./")))
            name.remove(0, 2);
        if (name != wanted || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // The updater reads no longer version file.
        if (archive_entry_size(entry) > 256)
            return std::nullopt;
        QByteArray bytes(static_cast<qsizetype>(archive_entry_size(entry)), '\0');
        if (archive_read_data(reader.get(), bytes.data(), static_cast<size_t>(bytes.size())) != bytes.size())
            return std::nullopt;
        const QString version = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
        return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
    }
    return std::nullopt;
}

int feed(const QString& secretPath, const QString& archivePath, const QString& url)
{
    const std::optional<QByteArray> secret = readSecretKey(secretPath);
    if (!secret)
        return failure("could not read the secret key");
    const std::optional<QString> version = archivedVersion(archivePath);
    if (!version)
        return failure("the archive holds no share/quillora/version naming its version");
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return failure("could not read the archive");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return failure("could not read the archive");
    const QString sha256 = QString::fromLatin1(hash.result().toHex());
    const qint64 size = QFileInfo(archivePath).size();
    const QByteArray signature = UpdateVerifier::sign(archivePath, *secret);
    const QByteArray statementSignature = UpdateVerifier::signDetached(UpdateVerifier::releaseStatement(*version, size, sha256), *secret);
    if (signature.isEmpty() || statementSignature.isEmpty())
        return failure("could not sign the release");
    const QJsonObject document{
        {QStringLiteral("version"), *version},
        {QStringLiteral("downloadURL"), url},
        {QStringLiteral("sha256"), sha256},
        {QStringLiteral("fileSize"), size},
        {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())},
        {QStringLiteral("releaseSignature"), QString::fromLatin1(statementSignature.toBase64())},
    };
    std::fputs(QJsonDocument(document).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("keygen")) {
        const auto [publicKey, secretKey] = UpdateVerifier::makeKeyPair();
        const QDir folder(arguments.at(2));
        if (publicKey.isEmpty() || !QDir().mkpath(folder.path())
            || !writeFile(folder.filePath(QStringLiteral("secret.key")), secretKey, QFile::ReadOwner | QFile::WriteOwner)
            || !writeFile(folder.filePath(QStringLiteral("public.key")), publicKey.toBase64() + '\n',
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            return failure("could not write the keys");
        return 0;
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("sign")) {
        const std::optional<QByteArray> secret = readSecretKey(arguments.at(2));
        if (!secret)
            return failure("could not read the secret key");
        const QByteArray signature = UpdateVerifier::sign(arguments.at(3), *secret);
        if (signature.isEmpty())
            return failure("could not sign the file");
        std::printf("%s\n", signature.toBase64().constData());
        return 0;
    }
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("feed"))
        return feed(arguments.at(2), arguments.at(3), arguments.at(4));
    return usage();
}
