/*
 * Runs a spoken command from sound to shell: synthesised speech goes in pieces through a fake
 * capture into the dictation service, and the recognised text is sent to a zsh on a
 * pseudo-terminal. The shell must show its prompt before dictation starts, and the service must be
 * idle again before the line is finished. Without zsh, the speech model or the synthesiser, the
 * test is skipped.
 */
#include "Services/DictationService.h"

#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/Audio/FakeAudioCapture.h"
#include "Platform/DictationModule/PocketSphinxRecognizer.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/Speech/SpeechModel.h"
#include "Platform/UserDefaults.h"
#include "support/PtyDriver.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Speech synthesised by espeak-ng, heard by the real PocketSphinx decoder through the
// service's recogniser, formatted and typed into a real zsh.
TEST(DictationIntoShellTest, ASpokenCommandIsTypedIntoTheShell)
{
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zsh.isEmpty() || SpeechModel::installed().isEmpty())
        GTEST_SKIP() << "zsh or the speech model is missing";
    const QByteArray speech = synthesiseSpeech(QStringLiteral("make install"));
    if (speech.isEmpty())
        GTEST_SKIP() << "espeak-ng or sox is missing";

    PtyDriver shell;
    // With -f zsh skips the user's startup files, which could change the prompt, and -i makes it
    // interactive.
    ASSERT_TRUE(shell.start(zsh, {QStringLiteral("-f"), QStringLiteral("-i")}));
    shell.sendLine("PS1='ready> '");
    ASSERT_TRUE(shell.waitForOutput("ready> "));
    // The line just typed holds the same text, so its echo can satisfy one wait; the second is for
    // the prompt itself.
    ASSERT_TRUE(shell.waitForOutput("ready> "));

    ManualClock clock;
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    AudioInputDeviceMonitor monitor([] {
        return AudioInputDeviceMonitor::Snapshot{{{QStringLiteral("mic"), QStringLiteral("Mic")}}, QStringLiteral("mic")};
    });
    PocketSphinxRecognizer recognizer;
    QPointer<FakeAudioCapture> capture;
    DictationService::Options options;
    options.defaults = &defaults;
    options.clock = &clock;
    options.deviceMonitor = &monitor;
    options.recognizer = &recognizer;
    options.captureFactory = [&] {
        auto made = std::make_unique<FakeAudioCapture>();
        capture = made.get();
        return made;
    };
    // The options point at locals declared earlier, which C++ destroys after the service.
    DictationService service(std::move(options));
    const QUuid session = QUuid::createUuid();
    service.targetSession = [&] { return session; };
    QStringList chunks;
    service.onText = [&](const QString& text, const QUuid& to) {
        // A failed ASSERT returns from the lambda, so text meant for another session is never
        // typed.
        ASSERT_EQ(to, session);
        chunks.append(text);
        shell.send(text.toUtf8());
    };

    // Opens a quoted argument that the dictated words land in; the closing "]'" and newline follow
    // once dictation is done.
    shell.send("echo '[");
    service.start();
    clock.advance(0ms);
    ASSERT_TRUE(service.isRecording()) << service.statusMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(capture);
    constexpr qsizetype piece = 2048;
    // The last piece may be shorter: 5000 bytes arrive as 2048, 2048 and 904.
    for (qsizetype offset = 0; offset < speech.size(); offset += piece)
        capture->deliver(speech.mid(offset, piece));
    service.stop();
    // The final result arrives from the recognition thread well within the wait.
    const QDeadlineTimer deadline(30000);
    // Events must be processed here for the result to reach the service. The limit is 30 seconds
    // of real time, independent of the manual clock.
    while (service.state() == DictationService::State::finishing && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(service.state(), DictationService::State::idle);
    shell.send("]'\n");
    EXPECT_TRUE(shell.waitForOutput("[make install]")) << "typed: " << chunks.join(u'|').toStdString();
}

} // namespace
