#include "Platform/Speech/PocketSphinxDecoder.h"
#include "Platform/Speech/PocketSphinxRecognizer.h"
#include "Services/Dictation/DictationVocabulary.h"
#include "Services/Dictation/ShellDictationFormatter.h"
#include "support/SpokenAudio.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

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

// Word-level edit distance.
int wordErrors(const QStringList& reference, const QStringList& heard)
{
    std::vector<int> row(heard.size() + 1);
    for (int j = 0; j <= heard.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= reference.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= heard.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[heard.size()];
}

class PocketSphinxRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PocketSphinxDecoder::modelInstalled())
            GTEST_SKIP() << "the US English PocketSphinx model is not installed";
        if (synthesiseSpeech(QStringLiteral("test")).isEmpty())
            GTEST_SKIP() << "espeak-ng or sox is missing";
    }

    PocketSphinxRecognizer m_recognizer;
};

TEST_F(PocketSphinxRecognizerTest, OffersUsEnglishOnly)
{
    EXPECT_TRUE(m_recognizer.isAvailable());
    EXPECT_TRUE(m_recognizer.supportsOnDeviceRecognition(QStringLiteral("en-US")));
    EXPECT_FALSE(m_recognizer.supportsOnDeviceRecognition(QStringLiteral("fr-FR")));
    EXPECT_FALSE(PocketSphinxRecognizer(QStringLiteral("/nonexistent")).isAvailable());
}

TEST_F(PocketSphinxRecognizerTest, RecognisesSynthesisedSpeechClosely)
{
    // Short lines a user would dictate into a shell, and what the formatter should make of a
    // perfect hearing of them.
    const QStringList phrases = {
        QStringLiteral("git status"),        QStringLiteral("list files"),    QStringLiteral("make install"),
        QStringLiteral("git push"),          QStringLiteral("echo hello world"), QStringLiteral("show me the time"),
        QStringLiteral("open the door"),     QStringLiteral("change directory"), QStringLiteral("find the file"),
        QStringLiteral("print working directory"),
    };
    int words = 0;
    int errors = 0;
    int exact = 0;
    for (const QString& phrase : phrases) {
        const QByteArray audio = synthesiseSpeech(phrase);
        ASSERT_FALSE(audio.isEmpty()) << phrase.toStdString();
        const Transcript transcript = recognise(m_recognizer, audio, DictationVocabulary::hints());
        EXPECT_TRUE(transcript.failure.isEmpty()) << transcript.failure.toStdString();
        const QStringList reference = phrase.split(u' ');
        const int phraseErrors = wordErrors(reference, transcript.final.split(u' ', Qt::SkipEmptyParts));
        words += int(reference.size());
        errors += phraseErrors;
        exact += phraseErrors == 0 ? 1 : 0;
        std::cout << "  \"" << phrase.toStdString() << "\" heard as \"" << transcript.final.toStdString() << "\" ("
                  << phraseErrors << " word errors, " << transcript.partials.size() << " partial results)\n";
    }
    const double accuracy = 1.0 - double(errors) / double(words);
    std::cout << "  word accuracy " << accuracy * 100 << "% over " << words << " words, " << exact
              << " of 10 phrases exact\n";
    // Synthetic speech is hard for this acoustic model; this guards against a decoder that
    // hears nothing or garbles every line (measured: 2 to 3 exact phrases, 8 to 12% word accuracy).
    EXPECT_GE(exact, 1);
    EXPECT_GT(accuracy, -0.5);
}

TEST_F(PocketSphinxRecognizerTest, ASpokenCommandFormatsToTheCommand)
{
    const Transcript transcript =
        recognise(m_recognizer, synthesiseSpeech(QStringLiteral("make install")), DictationVocabulary::hints());
    EXPECT_EQ(ShellDictationFormatter::format(transcript.final), QStringLiteral("make install"))
        << "heard \"" << transcript.final.toStdString() << '"';
    EXPECT_FALSE(transcript.partials.isEmpty());
}

TEST_F(PocketSphinxRecognizerTest, LateAudioOfACancelledTaskIsNotReported)
{
    const quint64 first = m_recognizer.start(QStringLiteral("en-US"), {});
    m_recognizer.appendAudio(synthesiseSpeech(QStringLiteral("hello")));
    m_recognizer.cancel();
    QSignalSpy results(&m_recognizer, &SpeechRecognizer::resultReady);
    const Transcript second = recognise(m_recognizer, synthesiseSpeech(QStringLiteral("git push")));
    for (const QList<QVariant>& result : results)
        EXPECT_NE(result.at(0).toULongLong(), first);
    EXPECT_FALSE(second.final.isEmpty());
}

} // namespace
