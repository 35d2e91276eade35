// The entry point of the dictation module: the table of its factories (DictationBackends).

#include "Platform/DictationBackends.h"
#include "Platform/DictationModule/MultimediaAudioInputs.h"
#include "Platform/DictationModule/PocketSphinxRecognizer.h"
#include "Platform/DictationModule/QtAudioCapture.h"

namespace {

std::unique_ptr<AudioCapture> makeCapture()
{
    return std::make_unique<QtAudioCapture>();
}

std::unique_ptr<SpeechRecognizer> makeRecognizer(const QList<SpeechModel>& models)
{
    // The cache folder is settled here, so a caller of the factory supplies only the models.
    return std::make_unique<PocketSphinxRecognizer>(models, PocketSphinxRecognizer::defaultCacheFolder());
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be found by that name.
extern "C" Q_DECL_EXPORT const DictationBackends* quillora_dictation_backends()
{
    // Static storage keeps the returned pointer valid while the module stays loaded; the caller
    // must not free it.
    static const DictationBackends backends{
        .version = DictationBackends::currentVersion,
        .makeCapture = &makeCapture,
        .makeRecognizer = &makeRecognizer,
        .readInputs = &MultimediaAudioInputs::read,
        .watchInputs = &MultimediaAudioInputs::watch,
    };
    return &backends;
}
