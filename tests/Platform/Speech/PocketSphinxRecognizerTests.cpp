#include "Platform/Speech/SpeechModel.h"
#include "Services/Dictation/DictationCommandPhrases.h"
#include "Platform/DictationModule/PocketSphinxRecognizer.h"
#include "Services/Dictation/DictationVocabulary.h"
#include "Services/Dictation/ShellDictationFormatter.h"
#include "support/SpokenAudio.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Transcript {
    QStringList partials;
    QString final;
    QString failure;
};

// Feeds `samples` in 100 ms pieces, as the audio capture delivers them, then ends the audio
// and waits for the final result.
Transcript recognise(PocketSphinxRecognizer& recognizer, const QByteArray& samples, const QStringList& hints = {})
{
    Transcript transcript;
    const quint64 task = recognizer.start(QStringLiteral("en-US"), hints);
    bool done = false;
    QObject context;
    QObject::connect(&recognizer, &SpeechRecognizer::resultReady, &context,
                     [&](quint64 from, const QString& text, bool isFinal) {
                         if (from != task)
                             return;
                         if (isFinal) {
                             transcript.final = text;
                             done = true;
                         } else {
                             transcript.partials.append(text);
                         }
                     });
    QObject::connect(&recognizer, &SpeechRecognizer::failed, &context, [&](quint64 from, const QString& description) {
        if (from == task) {
            transcript.failure = description;
            done = true;
        }
    });
    constexpr qsizetype piece = SpeechRecognizer::sampleRate / 10 * 2;
    for (qsizetype offset = 0; offset < samples.size(); offset += piece)
        recognizer.appendAudio(samples.mid(offset, piece));
    recognizer.endAudio();
    QSignalSpy finished(&recognizer, &SpeechRecognizer::resultReady);
    while (!done && finished.wait(60000)) {
    }
    return transcript;
}

class PocketSphinxRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QList<SpeechModel> models = SpeechModel::installed();
        if (std::none_of(models.begin(), models.end(),
                         [](const SpeechModel& model) { return model.localeIdentifier == QLatin1String("en-US"); }))
            GTEST_SKIP() << "the US English PocketSphinx model is not installed";
        if (synthesiseSpeech(QStringLiteral("test")).isEmpty())
            GTEST_SKIP() << "espeak-ng or sox is missing";
        ASSERT_TRUE(m_cache.isValid());
        m_recognizer = std::make_unique<PocketSphinxRecognizer>(SpeechModel::installed(), m_cache.filePath("Dictation"));
    }

    QTemporaryDir m_cache;
    std::unique_ptr<PocketSphinxRecognizer> m_recognizer;
};

TEST_F(PocketSphinxRecognizerTest, OffersTheInstalledLanguages)
{
    EXPECT_TRUE(m_recognizer->isAvailable());
    EXPECT_TRUE(m_recognizer->supportsOnDeviceRecognition(QStringLiteral("en-US")));
    EXPECT_FALSE(m_recognizer->supportsOnDeviceRecognition(QStringLiteral("fr-FR")));
    EXPECT_FALSE(PocketSphinxRecognizer({}, m_cache.path()).isAvailable());
}

// Spoken commands that the general model garbles ("git checkout dash b feature" came out as
// "did check out ashley's the church") are heard once the recogniser has the commands the
// application knows, and the model it builds for them lies in its cache folder, private.
TEST_F(PocketSphinxRecognizerTest, HearsCommandsOnceItKnowsThem)
{
    const QStringList phrases = {
        QStringLiteral("git checkout dash b feature"), QStringLiteral("sudo apt update"),
        QStringLiteral("kubectl get pods"),            QStringLiteral("sort pipe uniq dash c"),
        QStringLiteral("git commit dash dash amend"),
    };
    m_recognizer->setHints(DictationCommandPhrases::read(QString()));
    for (const QString& phrase : phrases) {
        const Transcript transcript = recognise(*m_recognizer, synthesiseSpeech(phrase), DictationVocabulary::hints());
        EXPECT_TRUE(transcript.failure.isEmpty()) << transcript.failure.toStdString();
        EXPECT_EQ(ShellDictationFormatter::format(transcript.final), ShellDictationFormatter::format(phrase))
            << "heard \"" << transcript.final.toStdString() << '"';
    }
    const QFileInfo model(m_cache.filePath("Dictation/commands.lm"));
    ASSERT_TRUE(model.isFile());
    EXPECT_EQ(model.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(QFileInfo(m_cache.filePath("Dictation")).permissions() & (QFile::ExeGroup | QFile::ExeOther), 0);
    QFile arpa(model.filePath());
    ASSERT_TRUE(arpa.open(QIODevice::ReadOnly));
    EXPECT_TRUE(arpa.readLine().startsWith("\\data\\"));
    // Command names the dictionary lacks got pronunciations.
    QFile dictionary(m_cache.filePath("Dictation/commands.dict"));
    ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly));
    const QByteArray words = dictionary.readAll();
    EXPECT_TRUE(words.contains("\nkubectl ") || words.startsWith("kubectl ")) << words.left(200).toStdString();
}

TEST_F(PocketSphinxRecognizerTest, ASpokenCommandFormatsToTheCommand)
{
    const Transcript transcript =
        recognise(*m_recognizer, synthesiseSpeech(QStringLiteral("make install")), DictationVocabulary::hints());
    EXPECT_EQ(ShellDictationFormatter::format(transcript.final), QStringLiteral("make install"))
        << "heard \"" << transcript.final.toStdString() << '"';
    EXPECT_FALSE(transcript.partials.isEmpty());
}

TEST_F(PocketSphinxRecognizerTest, LateAudioOfACancelledTaskIsNotReported)
{
    const quint64 first = m_recognizer->start(QStringLiteral("en-US"), {});
    m_recognizer->appendAudio(synthesiseSpeech(QStringLiteral("hello")));
    m_recognizer->cancel();
    QSignalSpy results(m_recognizer.get(), &SpeechRecognizer::resultReady);
    const Transcript second = recognise(*m_recognizer, synthesiseSpeech(QStringLiteral("git push")));
    for (const QList<QVariant>& result : results)
        EXPECT_NE(result.at(0).toULongLong(), first);
    EXPECT_FALSE(second.final.isEmpty());
}

} // namespace
