/*
 * Records from the chosen or default input and hands the bytes on as they arrive. start() returns
 * an empty string on success and an error text otherwise; from then on the device's readyRead
 * leads to readAvailable(), which emits samplesReady(). A source that stops with an error is shut
 * down and reported through failed().
 */
#include "Platform/DictationModule/QtAudioCapture.h"

#include "Platform/Speech/SpeechRecognizer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

QtAudioCapture::QtAudioCapture(QObject* parent)
    : AudioCapture(parent)
{
}

QtAudioCapture::~QtAudioCapture()
{
    stop();
}

QString QtAudioCapture::start(const QString& uid)
{
    stop();
    QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (!uid.isEmpty()) {
        for (const QAudioDevice& candidate : QMediaDevices::audioInputs()) {
            // A uid that matches no input leaves the default one chosen.
            if (QString::fromUtf8(candidate.id()) == uid)
                input = candidate;
        }
    }
    if (input.isNull())
        return QStringLiteral("No audio input is available.");
    QAudioFormat format;
    format.setSampleRate(SpeechRecognizer::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!input.isFormatSupported(format))
        return QStringLiteral("The input cannot record 16 kHz mono audio.");
    m_source = std::make_unique<QAudioSource>(input, format);
    // The size is in bytes: at 16 kHz, 2000 bytes hold 1000 samples, or 62.5 ms.
    m_source->setBufferSize(SpeechRecognizer::sampleRate / 8);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        // Read before the reset, which destroys the source and its error with it.
        const QAudio::Error error = m_source->error();
        m_source.reset();
        return error == QAudio::OpenError ? QStringLiteral("The input could not be opened.")
                                          : QStringLiteral("The input did not start recording.");
    }
    connect(m_device, &QIODevice::readyRead, this, &QtAudioCapture::readAvailable);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        // An ordinary stop reaches the same state, so the error is what marks a failure.
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
            stop();
            Q_EMIT failed(QStringLiteral("The input stopped delivering audio."));
        }
    });
    return {};
}

void QtAudioCapture::readAvailable()
{
    if (!m_device)
        return;
    QByteArray samples = m_device->readAll();
    // Whole samples only.
    if (samples.size() % 2)
        samples.chop(1);
    if (!samples.isEmpty())
        Q_EMIT samplesReady(samples);
}

void QtAudioCapture::stop()
{
    if (!m_source)
        return;
    // Disconnected before the source stops, so that no samples are sent on while it shuts down.
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_device = nullptr;
}
