#include "Platform/DictationModule/ArpaLanguageModel.h"
#include "Platform/DictationModule/LetterToSound.h"
#include "Platform/Speech/SpeechModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The language model.

ArpaLanguageModel smallModel()
{
    ArpaLanguageModel model(3);
    for (const char* sentence : {"git status", "git stash pop", "git status", "ls dash l a", "cd dot dot", "git push"})
        model.addSentence(QString::fromLatin1(sentence).split(u' '));
    model.addUnigram(QStringLiteral("hello"), 0.5);
    return model;
}

// After every context, seen or not, the words of the vocabulary and "</s>" share exactly one.
TEST(ArpaLanguageModelTest, EveryContextSumsToOne)
{
    const ArpaLanguageModel model = smallModel();
    QStringList words = model.vocabulary();
    words.append(ArpaLanguageModel::sentenceEnd);
    const QList<QStringList> contexts = {
        {},
        {QStringLiteral("<s>")},
        {QStringLiteral("<s>"), QStringLiteral("git")},
        {QStringLiteral("git"), QStringLiteral("status")},
        {QStringLiteral("dash"), QStringLiteral("l")},
        {QStringLiteral("hello"), QStringLiteral("git")},  // never seen together
        {QStringLiteral("pop"), QStringLiteral("hello")},
    };
    for (const QStringList& context : contexts) {
        double sum = 0;
        for (const QString& word : words)
            sum += std::pow(10.0, model.logProbability(context, word));
        EXPECT_NEAR(sum, 1.0, 1e-4) << context.join(u' ').toStdString();
    }
    // What was seen leads: "status" after "git" beats "push", which beats an unseen "hello".
    const QStringList git{QStringLiteral("<s>"), QStringLiteral("git")};
    EXPECT_GT(model.logProbability(git, QStringLiteral("status")), model.logProbability(git, QStringLiteral("push")));
    EXPECT_GT(model.logProbability(git, QStringLiteral("push")), model.logProbability(git, QStringLiteral("hello")));
    EXPECT_LE(model.logProbability(git, QStringLiteral("unknown")), -99);
}

TEST(ArpaLanguageModelTest, WritesTheArpaFormat)
{
    const QByteArray text = smallModel().arpaText();
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.first(), "\\data\\");
    EXPECT_TRUE(text.endsWith("\\end\\\n"));
    // Each order has as many lines as its header counts; below the top order each line has a
    // back-off weight, the top order none.
    for (int order = 1; order <= 3; ++order) {
        const QByteArray header = "ngram " + QByteArray::number(order) + '=';
        qsizetype declared = -1;
        for (const QByteArray& line : lines) {
            if (line.startsWith(header))
                declared = line.mid(header.size()).toLongLong();
        }
        const qsizetype start = lines.indexOf("\\" + QByteArray::number(order) + "-grams:");
        ASSERT_GE(start, 0);
        qsizetype count = 0;
        for (qsizetype i = start + 1; i < lines.size() && !lines[i].isEmpty(); ++i, ++count)
            EXPECT_EQ(lines[i].count('\t'), order < 3 ? 2 : 1) << lines[i].toStdString();
        EXPECT_EQ(count, declared) << order;
    }
    EXPECT_TRUE(text.contains("-99.000000\t<s>\t")) << "a sentence start is never predicted";
    EXPECT_TRUE(text.contains("\thello\t")) << "an extra unigram is a word of the model";
}

TEST(ArpaLanguageModelTest, IgnoresWordsItCannotWrite)
{
    ArpaLanguageModel model;
    model.addSentence({});
    model.addSentence({QStringLiteral("two words")});
    model.addSentence({QString()});
    model.addUnigram(QStringLiteral("a b"), 1);
    model.addUnigram(QStringLiteral("zero"), 0);
    EXPECT_EQ(model.sentenceCount(), 0);
    EXPECT_TRUE(model.vocabulary().isEmpty());
}

// Pronunciations.

struct PronunciationCase {
    const char* word;
    QStringList expected; // each must be among the pronunciations, the first one first
};

void PrintTo(const PronunciationCase& c, std::ostream* os) { *os << c.word; }

class LetterToSoundTest : public ::testing::TestWithParam<PronunciationCase> {};

TEST_P(LetterToSoundTest, SaysCommandNamesAsPeopleDo)
{
    const LetterToSound::Dictionary dictionary = [](const QString& word) {
        static const QHash<QString, QString> known{{QStringLiteral("dir"), QStringLiteral("D ER")},
                                                   {QStringLiteral("system"), QStringLiteral("S IH S T AH M")},
                                                   {QStringLiteral("control"), QStringLiteral("K AH N T R OW L")}};
        return known.value(word);
    };
    const QStringList pronunciations = LetterToSound::pronunciations(QString::fromLatin1(GetParam().word), dictionary);
    if (GetParam().expected.isEmpty()) {
        EXPECT_TRUE(pronunciations.isEmpty()) << pronunciations.join(u'|').toStdString();
        return;
    }
    ASSERT_FALSE(pronunciations.isEmpty());
    EXPECT_EQ(pronunciations.first(), GetParam().expected.first());
    for (const QString& expected : GetParam().expected)
        EXPECT_TRUE(pronunciations.contains(expected)) << expected.toStdString() << " in " << pronunciations.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LetterToSoundTest,
    ::testing::Values(
        PronunciationCase{"npm", {QStringLiteral("EH N P IY EH M")}},
        PronunciationCase{"pwd", {QStringLiteral("P IY D AH B AH L Y UW D IY")}},
        PronunciationCase{"grep", {QStringLiteral("G R EH P")}},
        PronunciationCase{"sudo", {QStringLiteral("S UW D OW")}},
        PronunciationCase{"mkdir", {QStringLiteral("EH M K EY D ER")}},
        PronunciationCase{"systemctl", {QStringLiteral("S IH S T AH M K AH N T R OW L"),
                                        QStringLiteral("S IH S T AH M S IY T IY EH L")}},
        PronunciationCase{"ip", {QStringLiteral("IH P"), QStringLiteral("AY P IY")}},
        PronunciationCase{"python3", {}},
        PronunciationCase{"Grep", {}},
        PronunciationCase{"", {}}));

TEST(LetterToSoundTest, UsesOnlyThePhonesOfTheModel)
{
    const QSet<QString> phones = [] {
        QSet<QString> set;
        for (const QString& phone : QStringLiteral("AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY "
                                                   "P R S SH T TH UH UW V W Y Z ZH")
                                        .split(u' '))
            set.insert(phone);
        return set;
    }();
    for (const char* word : {"kubectl", "journalctl", "xargs", "nginx", "gunicorn", "zshrc", "rsync", "myproject"}) {
        const QStringList pronunciations = LetterToSound::pronunciations(QString::fromLatin1(word));
        ASSERT_FALSE(pronunciations.isEmpty()) << word;
        for (const QString& pronunciation : pronunciations) {
            for (const QString& phone : pronunciation.split(u' '))
                EXPECT_TRUE(phones.contains(phone)) << word << ": " << phone.toStdString();
        }
    }
}

// Installed models.

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(SpeechModelTest, FindsOneModelPerLanguageInTheRoots)
{
    QTemporaryDir first;
    QTemporaryDir second;
    // The Debian layout.
    writeFile(first.filePath("en-us/en-us/mdef"));
    writeFile(first.filePath("en-us/en-us-phone.lm.bin"));
    writeFile(first.filePath("en-us/en-us.lm.bin"));
    writeFile(first.filePath("en-us/cmudict-en-us.dict"));
    // Another language with its acoustic model at its top.
    writeFile(second.filePath("de_de/mdef"));
    writeFile(second.filePath("de_de/de.lm"));
    writeFile(second.filePath("de_de/de.dic"));
    // Incomplete, a second English, and a folder that names no language.
    writeFile(second.filePath("fr-fr/fr/mdef"));
    writeFile(second.filePath("fr-fr/fr.lm.bin"));
    writeFile(second.filePath("en-us/en/mdef"));
    writeFile(second.filePath("en-us/en.lm"));
    writeFile(second.filePath("en-us/en.dict"));
    writeFile(second.filePath("voices/v/mdef"));
    writeFile(second.filePath("voices/v.lm"));
    writeFile(second.filePath("voices/v.dict"));

    const QList<SpeechModel> models = SpeechModel::installed({first.path(), second.path()});
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].localeIdentifier, QStringLiteral("de-DE"));
    EXPECT_EQ(models[0].acousticModel, second.filePath("de_de"));
    EXPECT_EQ(models[1].localeIdentifier, QStringLiteral("en-US"));
    EXPECT_EQ(models[1].acousticModel, first.filePath("en-us/en-us"));
    EXPECT_EQ(models[1].languageModel, first.filePath("en-us/en-us.lm.bin"));
    EXPECT_EQ(models[1].dictionary, first.filePath("en-us/cmudict-en-us.dict"));

    qputenv("QUILLORA_SPEECH_MODELS", (second.path() + u':' + first.filePath("missing")).toLocal8Bit());
    EXPECT_EQ(SpeechModel::roots(), QStringList{second.path()});
    qunsetenv("QUILLORA_SPEECH_MODELS");
}

} // namespace
