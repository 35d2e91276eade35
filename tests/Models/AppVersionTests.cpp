#include "Models/AppUpdateManifest.h"
#include "Models/AppVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(AppVersion, ComparesPieceByPieceWithPreReleasesBeforeTheirRelease)
{
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.2.0", "1.2", false},
        {"1.2", "1.2.0", false},
        {"1.2.1", "1.2", true},
        {"2.0-beta", "1.9", true},
        {"2.0-beta", "2.0", false},
        {"2.0", "2.0-beta", true},
        {"1.2rc.3", "1.2.9", false},
        {"1.2.9", "1.2rc.3", true},
        {"beta", "1.0", false},
        {"1", "0.0.0", true},
        {"0.0.0", "0.0.0", false},
        {"1.1", "1.0", true},
        {"99999999999999999999", "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppVersion::isNewer(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
}

TEST(AppVersion, MissingOrBlankTextsReadAsZero)
{
    EXPECT_EQ(AppVersion::fromTexts(nullptr, nullptr), (AppVersion{QStringLiteral("0.0.0"), QStringLiteral("0")}));
    const QString blanks = QStringLiteral("  \n");
    EXPECT_EQ(AppVersion::fromTexts(&blanks, nullptr), (AppVersion{QStringLiteral("0.0.0"), QString()}));
    const QString version = QStringLiteral(" 1.4.2 ");
    const QString build = QStringLiteral("77");
    EXPECT_EQ(AppVersion::fromTexts(&version, &build), (AppVersion{QStringLiteral("1.4.2"), QStringLiteral("77")}));
    EXPECT_EQ(AppVersion::fromTexts(&version, nullptr), (AppVersion{QStringLiteral("1.4.2"), QStringLiteral("1.4.2")}));
}

TEST(AppUpdateManifest, DecodesTheFeedDocumentAndRefusesAnyMissingOrMistypedField)
{
    const QByteArray good = R"({"version": "1.1", "downloadURL": "https://example.org/q.tar.gz", "releaseNotesURL": null,
        "sha256": "AB", "fileSize": 42, "signature": "c2ln", "releaseSignature": "cmVs", "extra": [1]})";
    const std::optional<AppUpdateManifest> manifest = AppUpdateManifest::decode(good);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, QStringLiteral("1.1"));
    EXPECT_EQ(manifest->downloadURL, QUrl(QStringLiteral("https://example.org/q.tar.gz")));
    EXPECT_FALSE(manifest->releaseNotesURL);
    EXPECT_EQ(manifest->fileSize, 42);
    EXPECT_EQ(manifest->signature, QStringLiteral("c2ln"));
    EXPECT_EQ(manifest->releaseSignature, QStringLiteral("cmVs"));

    const char* bad[] = {
        R"({"downloadURL": "https://e/q", "sha256": "a", "fileSize": 1})",                   // no version
        R"({"version": 1, "downloadURL": "https://e/q", "sha256": "a", "fileSize": 1})",     // version a number
        R"({"version": "1", "downloadURL": "https://e/q", "sha256": "a"})",                  // no fileSize
        R"({"version": "1", "downloadURL": "https://e/q", "sha256": "a", "fileSize": 1.5})", // fraction
        R"({"version": "1", "downloadURL": "https://e/q", "sha256": "a", "fileSize": "1"})",
        R"({"version": "1", "downloadURL": "", "sha256": "a", "fileSize": 1})",
        R"({"version": "1", "downloadURL": "https://e/q", "sha256": "a", "fileSize": 1, "releaseNotesURL": 3})",
        R"({"version": "1", "downloadURL": "https://e/q", "sha256": "a", "fileSize": 1, "signature": 3})",
        R"({"version": "1", "downloadURL": "https://e/q", "sha256": "a", "fileSize": 1, "releaseSignature": []})",
        R"(["not", "an", "object"])",
        "{truncated",
    };
    for (const char* text : bad)
        EXPECT_FALSE(AppUpdateManifest::decode(text)) << text;
}

} // namespace
