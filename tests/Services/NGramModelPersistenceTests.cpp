/*
 * Checks that a trained n-gram model survives being saved and loaded without losing a digit, and
 * that files which cannot be used give no model. encode() and decode() work on bytes alone, while
 * save() and load() add the file and the log messages, so tests that need a damaged file encode a
 * good model, alter the text and write it themselves. The fixture redirects the application folder
 * into a temporary directory, which keeps the user's own model out of reach.
 */
#include "Services/NGramModelPersistence.h"

#include "QtPrinters.h"
#include "support/LogCapture.h"

#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TrainedModel sampleModel()
{
    // The 734 ms are there to be lost: dates are written in whole seconds, so a loaded model has
    // 09:15:00.
    TrainedModel model = TrainedModel::untrained(QDateTime(QDate(2025, 1, 31), QTime(9, 15, 0, 734), Qt::UTC));
    // Values that only read back exactly when written with every digit they need.
    model.trigramProbabilities["git"] = {{"commit", 1.0 / 3}, {"status", 0.1 + 0.2}, {"log", 1.0 - 1.0 / 3 - (0.1 + 0.2)}};
    model.trigramProbabilities["git commit"] = {{"-m", 1.0}};
    // 5e-324 is the smallest positive double, and 0.7000000000000001 would turn into 0.7 if
    // written with too few digits.
    model.cwdContextIndex["/home/me/src|*"] = {{"git", 0.7000000000000001}, {"make", 5e-324}};
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. It comes back intact only if
    // counts are never converted to floating point on the way.
    model.unigramFrequencies = {{"git", 9007199254740993}, {"commit", 3}, {"makefile", 2}};
    model.commandFrequencies = {{"git", 6}};
    model.tokenSpellings = {{"makefile", "Makefile"}};
    return model;
}

// A file that cannot be opened looks the same as an empty one here.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only, not from the test that calls it, and needs a void
// function. The file is closed on return, so the bytes are on disk before a test loads them.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class NGramModelPersistenceTest : public ::testing::Test {
protected:
    // The order of these three matters. The override needs the path of the temporary directory,
    // and m_file asks for the folder only once the override is in force. The subfolder does not
    // exist at first, so saving has to create it.
    QTemporaryDir m_root;
    AppPaths::ScopedOverride m_paths{m_root.path() + QStringLiteral("/not-yet")};
    QString m_file = AppPaths::applicationSupport() + QStringLiteral("/ngram_model.json");
};

TEST_F(NGramModelPersistenceTest, SaveCreatesThePrivateFileAndLoadReadsItBackExactly)
{
    ASSERT_FALSE(QFileInfo::exists(AppPaths::applicationSupport()));
    NGramModelPersistence persistence;
    EXPECT_EQ(persistence.filePath(), m_file);
    persistence.save(sampleModel());
    const auto loaded = persistence.load();
    ASSERT_TRUE(loaded);

    TrainedModel expected = sampleModel();
    // The same time as in the sample, without its milliseconds. Everything else must be equal bit
    // for bit.
    expected.lastTrained = QDateTime(QDate(2025, 1, 31), QTime(9, 15), Qt::UTC);
    EXPECT_EQ(*loaded, expected);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_file).constData(), &info), 0);
    // The mask drops the bits for the file type. What remains allows reading and writing for the
    // owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(NGramModelPersistenceTest, WritesSortedMembersAndIsoDates)
{
    const QByteArray text = NGramModelPersistence::encode(sampleModel());
    EXPECT_TRUE(text.contains("\"lastTrained\" : \"2025-01-31T09:15:00Z\""));
    EXPECT_TRUE(text.contains("\"version\" : 2"));
    QList<qsizetype> positions;
    for (const char* key : {"\"commandFrequencies\"", "\"cwdContextIndex\"", "\"lastTrained\"", "\"tokenSpellings\"",
                            "\"trigramProbabilities\"", "\"unigramFrequencies\"", "\"version\""})
        positions.append(text.indexOf(key));
    // Has to be checked besides the order: a missing first key would give -1, and the list would
    // still count as sorted.
    EXPECT_FALSE(positions.contains(-1));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The sample lists commit, status and log in that order, so this shows that inner members are
    // sorted as well, not just the outer ones.
    EXPECT_LT(text.indexOf("\"commit\""), text.indexOf("\"log\""));
    EXPECT_LT(text.indexOf("\"log\""), text.indexOf("\"status\""));
    // A model without mixed-case tokens has exactly the six members.
    TrainedModel plain = sampleModel();
    // An empty table of spellings is left out altogether, not written as an empty object.
    plain.tokenSpellings.clear();
    EXPECT_FALSE(NGramModelPersistence::encode(plain).contains("tokenSpellings"));
}

TEST_F(NGramModelPersistenceTest, SecondSaveWins)
{
    NGramModelPersistence persistence;
    persistence.save(sampleModel());
    // This time has no milliseconds, so the loaded model can be compared directly, without
    // adjusting the date.
    TrainedModel second = TrainedModel::untrained(QDateTime(QDate(2026, 2, 2), QTime(2, 2), Qt::UTC));
    second.commandFrequencies = {{"ls", 1}};
    persistence.save(second);
    EXPECT_EQ(persistence.load(), second);
}

TEST_F(NGramModelPersistenceTest, MissingFileGivesNothingSilently)
{
    LogCapture log;
    // No file is the normal state before the first save, so it is not worth a message, unlike the
    // damaged files further down.
    EXPECT_EQ(NGramModelPersistence().load(), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(NGramModelPersistenceTest, OtherVersionsAreDiscardedAndKept)
{
    QDir().mkpath(AppPaths::applicationSupport());
    // One version below and one above the current 2: newer files are refused just like older ones.
    for (const int version : {1, 3}) {
        TrainedModel old = sampleModel();
        old.version = version;
        // encode() writes the version held by the model and not a fixed 2, which is what makes
        // such files possible here.
        const QByteArray bytes = NGramModelPersistence::encode(old);
        writeAll(m_file, bytes);
        LogCapture log;
        EXPECT_EQ(NGramModelPersistence().load(), std::nullopt);
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Quillora.NGramModelPersistence: Discarding n-gram model snapshot with version %1").arg(version)});
        // Loading must neither delete nor rewrite a file it refuses.
        EXPECT_EQ(readAll(m_file), bytes);
    }
}

TEST_F(NGramModelPersistenceTest, UnusableFilesAreLoggedOnce)
{
    // writeAll() does not create folders, and the one in the override does not exist yet.
    QDir().mkpath(AppPaths::applicationSupport());
    QByteArray withoutIndex = NGramModelPersistence::encode(sampleModel());
    // Renaming the key has the same effect as leaving a required member out.
    withoutIndex.replace("cwdContextIndex", "somethingElse");
    QByteArray badDate = NGramModelPersistence::encode(sampleModel());
    badDate.replace("2025-01-31T09:15:00Z", "31 January 2025");
    QByteArray fractionalCount = NGramModelPersistence::encode(sampleModel());
    // Hits the count among the unigrams only, as the probability of the same word starts with 0.
    fractionalCount.replace("\"commit\" : 3", "\"commit\" : 2.5");
    // The last three are text that is no JSON, a file of zero bytes and valid JSON whose root is
    // an array. The empty file exists, so it is logged and not treated as missing.
    for (const QByteArray& bytes : {withoutIndex, badDate, fractionalCount, QByteArray("not json"), QByteArray(), QByteArray("[]")}) {
        writeAll(m_file, bytes);
        LogCapture log;
        EXPECT_EQ(NGramModelPersistence().load(), std::nullopt) << bytes.left(40).toStdString();
        // Guards the next line, as front() must not be called on an empty list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("Quillora.NGramModelPersistence: Failed to load model: ")));
    }
}

TEST_F(NGramModelPersistenceTest, IgnoresUnknownKeysAndUnfitSpellings)
{
    QByteArray bytes = NGramModelPersistence::encode(sampleModel());
    // "Other" is not "makefile" in different case, so this entry is dropped, but the rest of the
    // model is still used.
    bytes.replace("\"Makefile\"", "\"Other\"");
    // Relies on the exact start of the encoded text, a brace, a line break and two blanks. With
    // any other layout nothing would be replaced and the unknown key would go untested.
    bytes.replace("{\n  \"commandFrequencies\"", "{\n  \"extra\" : [1, 2],\n  \"commandFrequencies\"");
    const auto model = NGramModelPersistence::decode(bytes);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->tokenSpellings.isEmpty());
    EXPECT_EQ(model->trigramProbabilities, sampleModel().trigramProbabilities);
}

// The blocked path uses the model file itself as a folder, so creating that folder must fail
// whatever rights the test runs with.
TEST_F(NGramModelPersistenceTest, FailedSaveKeepsThePreviousFile)
{
    QDir().mkpath(AppPaths::applicationSupport());
    NGramModelPersistence persistence;
    persistence.save(sampleModel());
    // Makes sure the first save worked. Otherwise the final comparison could pass with two empty
    // results.
    ASSERT_TRUE(persistence.load());
    const QByteArray before = readAll(m_file);
    // A save into a folder that cannot be created fails and logs.
    NGramModelPersistence blocked(m_file + QStringLiteral("/inside/ngram_model.json"));
    LogCapture log;
    blocked.save(TrainedModel::untrained(QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(blocked.load(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to save model: ")));
    EXPECT_EQ(readAll(m_file), before);
}

} // namespace
