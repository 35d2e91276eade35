#pragma once

#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/Speech/SpeechModel.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class AudioCapture;
class SpeechRecognizer;

// What the dictation module (quillora-dictation.so) hands out: the real audio capture, the
// audio inputs and the speech recogniser, which need Qt Multimedia, PulseAudio, PocketSphinx and
// flite. The application loads the module only when dictation is first used
// (DictationBackendLoader), so that a session that never dictates does not carry those
// libraries.
//
// The module's C entry point, named entryPointName, returns the table. Its first field is the
// version of this layout: the loader reads nothing else of a table of another version. Change
// currentVersion with every change to the fields below or to the classes they hand out.
struct DictationBackends {
    static constexpr int currentVersion = 1;
    static constexpr const char* entryPointName = "quillora_dictation_backends";
    using EntryPoint = const DictationBackends* (*)();

    int version = 0;
    // A capture through Qt Multimedia.
    std::unique_ptr<AudioCapture> (*makeCapture)() = nullptr;
    // A PocketSphinx recogniser of exactly `models`, with its command model in the
    // application's cache folder.
    std::unique_ptr<SpeechRecognizer> (*makeRecognizer)(const QList<SpeechModel>& models) = nullptr;
    // The audio inputs now.
    AudioInputDeviceMonitor::Snapshot (*readInputs)() = nullptr;
    // Calls `changed` on the main thread whenever the audio inputs change, for as long as the
    // returned object lives; `parent` owns it.
    QObject* (*watchInputs)(QObject* parent, std::function<void()> changed) = nullptr;
};
