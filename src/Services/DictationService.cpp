#include "Services/DictationService.h"

#include "Platform/Audio/AudioCapture.h"
#include "Platform/Audio/AudioInputDeviceMonitor.h"
#include "Platform/Clock.h"
#include "Platform/DictationBackendLoader.h"
#include "Platform/DictationBackends.h"
#include "Platform/KeyChords.h"
#include "Platform/Speech/SpeechRecognizer.h"
#include "Platform/UserDefaults.h"
#include "Services/Dictation/DictationVocabulary.h"
#include "Services/Dictation/ShellDictationFormatter.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QTextBoundaryFinder>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDictation, "Quillora.DictationService")

namespace {

const QChar del(0x7f);

std::optional<ShortcutChord> decodeHotkey(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue key = object.value(QStringLiteral("keyEquivalent"));
    const QJsonValue modifiers = object.value(QStringLiteral("modifiers"));
    if (!key.isString() || !modifiers.isArray())
        return std::nullopt;
    ShortcutChord chord{key.toString(), {}};
    for (const QJsonValue& value : modifiers.toArray()) {
        const std::optional<ShortcutModifier> modifier =
            value.isString() ? ShortcutModifiers::fromRawValue(value.toString()) : std::nullopt;
        if (!modifier)
            return std::nullopt;
        chord.modifiers.append(*modifier);
    }
    return chord;
}

QByteArray encodeHotkey(const ShortcutChord& chord)
{
    QJsonArray modifiers;
    for (const ShortcutModifier modifier : chord.modifiers)
        modifiers.append(ShortcutModifiers::rawValue(modifier));
    return QJsonDocument(QJsonObject{{QStringLiteral("keyEquivalent"), chord.keyEquivalent},
                                     {QStringLiteral("modifiers"), modifiers}})
        .toJson(QJsonDocument::Compact);
}

// A transcript as it may be typed: control characters become spaces, so that no outside byte
// can act as a key.
QString typeable(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return result;
}

QStringList graphemes(const QString& text)
{
    QStringList parts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        parts.append(text.mid(start, end - start));
        start = end;
    }
    return parts;
}

} // namespace

DictationService::DictationService(UserDefaults* defaults, QObject* parent)
    : DictationService(Options{defaults}, parent)
{
}

DictationService::DictationService(Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(options.defaults ? options.defaults : &UserDefaults::standard())
    , m_clock(options.clock ? options.clock : &Clock::system())
    , m_backends(options.backends ? options.backends : &DictationBackendLoader::shared())
    , m_deviceMonitor(options.deviceMonitor)
    , m_recognizer(options.recognizer)
    , m_captureFactory(std::move(options.captureFactory))
{
    loadSettings();
    m_startTimer = m_clock->createTimer();
    m_startTimer->setCallback([this] {
        const bool granted = ensureAuthorizations();
        if (granted && m_enabled && !m_isRecording)
            beginRecording();
    });
    m_finishTimer = m_clock->createTimer();
    m_finishTimer->setCallback([this] { finishWaitCompleted(); });
    m_autoStopTimer = m_clock->createTimer();
    m_autoStopTimer->setCallback([this] {
        if (!m_isRecording)
            return;
        stop();
        reportProblem(QStringLiteral("Dictation stopped after %1 seconds. Start it again to keep going.")
                          .arg(qRound64(maxRecordingDuration)));
    });
    // The shared monitor reads the inputs through the dictation module, which loads only when
    // dictation is used. Without a chosen microphone the list is not needed yet: the connected
    // state is true whatever it holds.
    if (m_deviceMonitor || m_preferredUid)
        deviceMonitor();
    updatePreferredDeviceConnection();
}

DictationService::~DictationService()
{
    if (m_capture)
        m_capture->stop();
    if (m_levelCapture)
        m_levelCapture->stop();
    if (m_recognizer && m_task)
        m_recognizer->cancel();
}

DictationService& DictationService::shared()
{
    static DictationService* service = new DictationService();
    return *service;
}

AudioInputDeviceMonitor& DictationService::deviceMonitor()
{
    if (!m_deviceMonitor)
        m_deviceMonitor = &AudioInputDeviceMonitor::shared();
    if (!m_deviceMonitorConnected) {
        m_deviceMonitorConnected = true;
        connect(m_deviceMonitor, &AudioInputDeviceMonitor::devicesChanged, this, [this] {
            updatePreferredDeviceConnection();
            refreshAuthorization();
        });
    }
    return *m_deviceMonitor;
}

bool DictationService::backendsAvailable(bool report)
{
    // Fakes in place of all three need nothing of the module.
    if (m_recognizer && m_captureFactory && m_deviceMonitor)
        return true;
    if (m_backends->backends())
        return true;
    const QString message = QStringLiteral("Dictation isn't available: ") + m_backends->error();
    report ? reportProblem(message) : setStatusMessage(message);
    return false;
}

const QList<SpeechModel>& DictationService::installedModels()
{
    if (!m_installedModels)
        m_installedModels = SpeechModel::installed();
    return *m_installedModels;
}

QStringList DictationService::supportedLocales()
{
    if (m_recognizer)
        return m_recognizer->supportedLocales();
    // The languages the recogniser will offer, without making it: its models.
    QStringList locales;
    for (const SpeechModel& model : installedModels())
        locales.append(model.localeIdentifier);
    return locales;
}

SpeechRecognizer* DictationService::recognizer()
{
    if (!m_recognizer) {
        const DictationBackends* backends = m_backends->backends();
        if (!backends)
            return nullptr;
        m_ownedRecognizer = backends->makeRecognizer(installedModels());
        m_recognizer = m_ownedRecognizer.get();
        if (m_commandPhrases)
            m_recognizer->setHints(*std::exchange(m_commandPhrases, std::nullopt));
    }
    if (!m_recognizerConnected) {
        m_recognizerConnected = true;
        connect(m_recognizer, &SpeechRecognizer::resultReady, this,
                [this](quint64 task, const QString& text, bool isFinal) {
                    // A report of an earlier, cancelled recognition must not touch this one.
                    if (task == 0 || task != m_task)
                        return;
                    ingest(text);
                    if (isFinal)
                        finishWaitCompleted();
                });
        connect(m_recognizer, &SpeechRecognizer::failed, this, [this](quint64 task, const QString& description) {
            if (task == 0 || task != m_task)
                return;
            handleRecognitionFailure(description);
            finishWaitCompleted();
        });
    }
    return m_recognizer;
}

std::unique_ptr<AudioCapture> DictationService::makeCapture()
{
    if (m_captureFactory)
        return m_captureFactory();
    const DictationBackends* backends = m_backends->backends();
    return backends ? backends->makeCapture() : nullptr;
}

void DictationService::loadSettings()
{
    m_enabled = m_defaults->boolValue(enabledDefaultsKey).value_or(true);
    // A stored chord that the shell or the application needs is not taken over.
    if (const std::optional<QByteArray> data = m_defaults->dataValue(hotkeyDefaultsKey)) {
        m_hotkey = decodeHotkey(*data);
        if (m_hotkey && hotkeyRefusal(*m_hotkey))
            m_hotkey.reset();
    }
    m_preferredUid = m_defaults->stringValue(deviceUidDefaultsKey);
    m_preferredName = m_defaults->stringValue(deviceNameDefaultsKey);
    // Without a stored choice: the user's own language when a model recognises it, else US
    // English.
    if (const std::optional<QString> stored = m_defaults->stringValue(localeDefaultsKey)) {
        m_localeIdentifier = *stored;
    } else {
        const QString system = QLocale::system().bcp47Name();
        m_localeIdentifier = supportedLocales().contains(system) ? system : QStringLiteral("en-US");
    }
    m_shellFormattingEnabled = m_defaults->boolValue(formattingDefaultsKey).value_or(true);
}

// Settings --------------------------------------------------------------------------------

void DictationService::setEnabled(bool enabled)
{
    m_defaults->setBool(enabledDefaultsKey, enabled);
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    if (!enabled) {
        if (m_startTimer->isActive())
            m_startTimer->stop();
        stop();
        stopLevelMonitor();
    }
}

void DictationService::setHotkey(const std::optional<ShortcutChord>& hotkey)
{
    if (hotkey)
        m_defaults->setData(hotkeyDefaultsKey, encodeHotkey(*hotkey));
    else
        m_defaults->remove(hotkeyDefaultsKey);
    if (m_hotkey == hotkey)
        return;
    m_hotkey = hotkey;
    Q_EMIT hotkeyChanged();
}

void DictationService::setPreferredInputDeviceUID(const std::optional<QString>& uid)
{
    if (uid) {
        m_defaults->setString(deviceUidDefaultsKey, *uid);
        if (const std::optional<AudioInputDevice> device = deviceMonitor().device(*uid)) {
            m_preferredName = device->name;
            m_defaults->setString(deviceNameDefaultsKey, device->name);
        }
    } else {
        m_defaults->remove(deviceUidDefaultsKey);
        m_defaults->remove(deviceNameDefaultsKey);
        m_preferredName.reset();
    }
    const bool changed = m_preferredUid != uid;
    m_preferredUid = uid;
    if (changed)
        Q_EMIT preferredInputDeviceUIDChanged();
    updatePreferredDeviceConnection();
}

void DictationService::setLocaleIdentifier(const QString& identifier)
{
    m_defaults->setString(localeDefaultsKey, identifier);
    if (m_localeIdentifier != identifier) {
        m_localeIdentifier = identifier;
        Q_EMIT localeIdentifierChanged();
    }
    refreshOnDeviceSupport();
}

void DictationService::setShellFormattingEnabled(bool enabled)
{
    m_defaults->setBool(formattingDefaultsKey, enabled);
    if (m_shellFormattingEnabled == enabled)
        return;
    m_shellFormattingEnabled = enabled;
    Q_EMIT shellFormattingEnabledChanged();
}

QStringList DictationService::availableLocales()
{
    if (!m_availableLocales) {
        QStringList locales = supportedLocales();
        QCollator collator;
        collator.setNumericMode(true);
        std::sort(locales.begin(), locales.end(), [&](const QString& a, const QString& b) {
            return collator.compare(languageName(a), languageName(b)) < 0;
        });
        m_availableLocales = locales;
    }
    return *m_availableLocales;
}

std::optional<ShortcutStoreError> DictationService::hotkeyRefusal(const ShortcutChord& chord,
                                                                 const QList<ShortcutChord>& taken)
{
    if (chord.keyEquivalent.size() != 1 || chord.modifiers.isEmpty())
        return ShortcutStoreError::invalidChord;
    const QKeyCombination pressed = chord.keyCombination();
    if (KeyChords::isReservedChord(pressed) && !KeyChords::matches(KeyChords::Command::Dictation, pressed))
        return ShortcutStoreError::reservedShortcut;
    for (const ShortcutChord& other : taken) {
        if (other.keyCombination() == pressed)
            return ShortcutStoreError::duplicateShortcut;
    }
    return std::nullopt;
}

void DictationService::setCommandPhrases(const QStringList& phrases)
{
    // Kept for the recogniser until it is made: building the command model needs the speech
    // back end, which loads when dictation is first used.
    if (m_recognizer)
        m_recognizer->setHints(phrases);
    else
        m_commandPhrases = phrases;
}

QString DictationService::languageName(const QString& localeIdentifier)
{
    const QLocale locale(localeIdentifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return localeIdentifier;
    const QString language = QLocale::languageToString(locale.language());
    if (!localeIdentifier.contains(u'-') && !localeIdentifier.contains(u'_'))
        return language;
    return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}

// Published state ---------------------------------------------------------------------------

DictationService::State DictationService::state() const
{
    if (m_isRecording)
        return State::recording;
    if (m_startTimer->isActive())
        return State::starting;
    if (m_awaitingFinalResult)
        return State::finishing;
    return State::idle;
}

void DictationService::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}

void DictationService::setStatusMessage(const std::optional<QString>& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    Q_EMIT statusMessageChanged();
}

void DictationService::reportProblem(const QString& message)
{
    setStatusMessage(message);
    Q_EMIT problemReported(message);
}

void DictationService::setInputLevel(float level)
{
    if (m_inputLevel == level)
        return;
    m_inputLevel = level;
    Q_EMIT inputLevelChanged();
}

void DictationService::setMonitoringLevel(bool monitoring)
{
    if (m_isMonitoringLevel == monitoring)
        return;
    m_isMonitoringLevel = monitoring;
    Q_EMIT isMonitoringLevelChanged();
}

void DictationService::setPreferredDeviceConnected(bool connected)
{
    if (m_isPreferredDeviceConnected == connected)
        return;
    m_isPreferredDeviceConnected = connected;
    Q_EMIT isPreferredDeviceConnectedChanged();
}

void DictationService::updatePreferredDeviceConnection()
{
    setPreferredDeviceConnected(!m_preferredUid || deviceMonitor().device(*m_preferredUid).has_value());
}

void DictationService::refreshOnDeviceSupport()
{
    const bool supported = supportedLocales().contains(m_localeIdentifier);
    if (m_supportsOnDeviceRecognition == supported)
        return;
    m_supportsOnDeviceRecognition = supported;
    Q_EMIT supportsOnDeviceRecognitionChanged();
}

// Permissions ---------------------------------------------------------------------------------

void DictationService::refreshAuthorization()
{
    refreshOnDeviceSupport();
    updatePreferredDeviceConnection();
}

bool DictationService::ensureAuthorizations()
{
    refreshAuthorization();
    setStatusMessage(std::nullopt);
    return true;
}

bool DictationService::hasMicrophone(bool report)
{
    if (!deviceMonitor().devices().isEmpty())
        return true;
    const QString message = QStringLiteral("No microphone is connected to this computer.");
    if (report)
        reportProblem(message);
    else
        setStatusMessage(message);
    return false;
}

// Recording -------------------------------------------------------------------------------------

void DictationService::start()
{
    if (!m_enabled) {
        reportProblem(QStringLiteral("Turn on the voice dictation controls in Settings first."));
        return;
    }
    if (m_isRecording || m_startTimer->isActive())
        return;
    stopLevelMonitor();
    cancelPendingFinish();
    // The text of this dictation goes where the user was when it started.
    m_target = targetSession ? targetSession() : std::nullopt;
    m_startTimer->start(std::chrono::milliseconds(0));
}

QString DictationService::openCapture(AudioCapture& capture, bool report)
{
    if (!m_preferredUid) {
        setPreferredDeviceConnected(true);
        return capture.start(QString());
    }
    const std::optional<AudioInputDevice> device = deviceMonitor().device(*m_preferredUid);
    if (!device) {
        setPreferredDeviceConnected(false);
        const QString message = m_preferredName.value_or(QStringLiteral("The selected microphone"))
                              + QStringLiteral(" isn't connected \u2014 using the system default.");
        report ? reportProblem(message) : setStatusMessage(message);
        return capture.start(QString());
    }
    setPreferredDeviceConnected(true);
    const QString error = capture.start(device->uid);
    if (error.isEmpty())
        return error;
    qCWarning(lcDictation, "Unable to select input device: %s", qUtf8Printable(error));
    const QString message = QStringLiteral("Couldn't switch to %1 \u2014 using the system default.").arg(device->name);
    report ? reportProblem(message) : setStatusMessage(message);
    return capture.start(QString());
}

void DictationService::beginRecording()
{
    setStatusMessage(std::nullopt);
    teardownRecognition();
    if (!backendsAvailable(true))
        return;
    SpeechRecognizer& speech = *recognizer();
    const QString language = languageName(m_localeIdentifier);
    // No speech model is installed at all.
    if (!speech.isAvailable()) {
        reportProblem(QStringLiteral("Speech recognition isn't available for %1.").arg(language));
        return;
    }
    refreshOnDeviceSupport();
    if (!m_supportsOnDeviceRecognition) {
        reportProblem(QStringLiteral("On-device speech recognition isn't available for %1. Quillora won't send your "
                                     "audio to any server, so dictation stays off for this language \u2014 choose "
                                     "another one in Settings.")
                          .arg(language));
        return;
    }
    if (!hasMicrophone(true))
        return;

    std::unique_ptr<AudioCapture> capture = makeCapture();
    m_meter = LevelMeter();
    connect(capture.get(), &AudioCapture::samplesReady, this, [this](const QByteArray& samples) {
        if (m_task)
            m_recognizer->appendAudio(samples);
        feedLevel(m_meter, samples);
    });
    connect(capture.get(), &AudioCapture::failed, this, [this](const QString& description) {
        handleRecognitionFailure(description);
    });
    m_task = speech.start(m_localeIdentifier,
                          DictationVocabulary::hints(contextualStringsProvider ? contextualStringsProvider() : QStringList()));
    m_emittedTranscript.clear();
    m_capture = std::move(capture);
    setRecording(true);
    const QString error = openCapture(*m_capture, true);
    if (!error.isEmpty()) {
        qCWarning(lcDictation, "Audio engine start failed: %s", qUtf8Printable(error));
        reportProblem(QStringLiteral("Couldn't start the microphone: ") + error);
        setRecording(false);
        teardownAudio();
        teardownRecognition();
        return;
    }
    scheduleAutoStop();
}

void DictationService::feedLevel(LevelMeter& meter, const QByteArray& samples)
{
    const std::span<const std::int16_t> values(reinterpret_cast<const std::int16_t*>(samples.constData()),
                                               std::size_t(samples.size()) / sizeof(std::int16_t));
    if (const std::optional<float> level = meter.consume(values, m_clock->monotonicMilliseconds()))
        setInputLevel(*level);
}

void DictationService::ingest(const QString& transcript)
{
    const QString text =
        typeable(m_shellFormattingEnabled ? ShellDictationFormatter::format(transcript) : transcript);
    if (text == m_emittedTranscript)
        return;
    // Compare by user-perceived characters, canonically equivalent ones as equal; each typed
    // character that differs is erased with one DEL.
    const QStringList typed = graphemes(m_emittedTranscript);
    const QStringList heard = graphemes(text);
    qsizetype common = 0;
    while (common < typed.size() && common < heard.size()
           && typed[common].normalized(QString::NormalizationForm_C)
                  == heard[common].normalized(QString::NormalizationForm_C))
        ++common;
    QString chunk(typed.size() - common, del);
    for (qsizetype i = common; i < heard.size(); ++i)
        chunk += heard[i];
    m_emittedTranscript = text;
    if (!chunk.isEmpty() && onText && m_target)
        onText(chunk, *m_target);
}

void DictationService::handleRecognitionFailure(const QString& description)
{
    qCWarning(lcDictation, "Recognition failed: %s", qUtf8Printable(description));
    if (!m_isRecording)
        return;
    reportProblem(QStringLiteral("Speech recognition stopped: ") + description);
    setRecording(false);
    m_autoStopTimer->stop();
    teardownAudio();
}

void DictationService::stop()
{
    if (!m_isRecording)
        return;
    setRecording(false);
    m_autoStopTimer->stop();
    if (m_recognizer && m_task)
        m_recognizer->endAudio();
    teardownAudio();
    m_awaitingFinalResult = true;
    m_finishTimer->start(finalResultWait);
}

void DictationService::finishWaitCompleted()
{
    const bool wasWaiting = m_awaitingFinalResult;
    m_awaitingFinalResult = false;
    m_finishTimer->stop();
    if (wasWaiting)
        teardownRecognition();
}

void DictationService::cancelPendingFinish()
{
    if (m_awaitingFinalResult || m_finishTimer->isActive())
        finishWaitCompleted();
}

void DictationService::teardownAudio()
{
    if (m_capture) {
        m_capture->stop();
        disconnect(m_capture.get(), nullptr, this, nullptr);
        m_capture.release()->deleteLater();
    }
    setInputLevel(0);
}

void DictationService::teardownRecognition()
{
    if (m_task && m_recognizer)
        m_recognizer->cancel();
    m_task = 0;
}

void DictationService::scheduleAutoStop()
{
    m_autoStopTimer->stop();
    if (maxRecordingDuration <= 0)
        return;
    m_autoStopTimer->start(std::chrono::milliseconds(qRound64(maxRecordingDuration * 1000)));
}

// Microphone test --------------------------------------------------------------------------------

void DictationService::startLevelMonitor()
{
    if (m_isRecording || m_isMonitoringLevel)
        return;
    refreshAuthorization();
    setStatusMessage(std::nullopt);
    if (!backendsAvailable(false) || !hasMicrophone(false))
        return;
    std::unique_ptr<AudioCapture> capture = makeCapture();
    auto meter = std::make_shared<LevelMeter>();
    connect(capture.get(), &AudioCapture::samplesReady, this,
            [this, meter](const QByteArray& samples) { feedLevel(*meter, samples); });
    connect(capture.get(), &AudioCapture::failed, this, [this] { stopLevelMonitor(); });
    const QString error = openCapture(*capture, false);
    if (!error.isEmpty()) {
        qCWarning(lcDictation, "Level monitor start failed: %s", qUtf8Printable(error));
        setStatusMessage(QStringLiteral("Couldn't start the microphone: ") + error);
        return;
    }
    m_levelCapture = std::move(capture);
    setMonitoringLevel(true);
}

void DictationService::stopLevelMonitor()
{
    if (!m_isMonitoringLevel)
        return;
    setMonitoringLevel(false);
    if (m_levelCapture) {
        m_levelCapture->stop();
        disconnect(m_levelCapture.get(), nullptr, this, nullptr);
        m_levelCapture.release()->deleteLater();
    }
    setInputLevel(0);
}
