// Signs release archives for the self-updater.
//
//   quillora_release_tool keygen FOLDER     writes FOLDER/public.key (Base64, the value of the
//                                           "appUpdater.publicKey" setting) and FOLDER/secret.key
//                                           (mode 0600)
//   quillora_release_tool sign SECRET FILE  prints FILE's signature in Base64 (the feed's
//                                           "signature")
#include "Services/UpdateVerifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: quillora_release_tool keygen FOLDER | sign SECRET-KEY FILE\n", stderr);
    return 2;
}

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(permissions);
    return file.write(bytes) == bytes.size();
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
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
            std::fputs("could not write the keys\n", stderr);
            return 1;
        }
        return 0;
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("sign")) {
        QFile secret(arguments.at(2));
        if (!secret.open(QIODevice::ReadOnly)) {
            std::fputs("could not read the secret key\n", stderr);
            return 1;
        }
        const QByteArray signature = UpdateVerifier::sign(arguments.at(3), secret.readAll());
        if (signature.isEmpty()) {
            std::fputs("could not sign the file\n", stderr);
            return 1;
        }
        std::printf("%s\n", signature.toBase64().constData());
        return 0;
    }
    return usage();
}
