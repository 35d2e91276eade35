#pragma once

#include "Platform/DictationModule/CommandModelFiles.h"
#include "Platform/DictationModule/PocketSphinxDecoder.h"
#include "Platform/Speech/SpeechModel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The decoding side of PocketSphinxRecognizer, living on its recognition thread. The decoder
// of a language is loaded on first use and kept until another language is asked for.
//
// The command model is built and written as soon as phrases arrive (setPhrases), and loaded
// into the decoder when a US or other English task begins; the hint words of a task that the
// model lacks are added to it first.
class PocketSphinxWorker final : public QObject {
    Q_OBJECT

public:
    PocketSphinxWorker(QList<SpeechModel> models, QString cacheFolder);
    ~PocketSphinxWorker() override;

public Q_SLOTS:
    void setPhrases(const QStringList& phrases);
    void begin(quint64 task, const QString& localeIdentifier, const QStringList& hints);
    void append(quint64 task, const QByteArray& samples);
    void finish(quint64 task);
    void cancel(quint64 task);

Q_SIGNALS:
    void resultReady(quint64 task, const QString& text, bool isFinal);
    void failed(quint64 task, const QString& description);

private:
    bool ensureDecoder(quint64 task, const QString& localeIdentifier);
    // Those words of the English model, read once.
    const QList<PocketSphinxDecoder::CommonWord>& commonWords();
    void prepareCommandModel(const QStringList& hints);

    QList<SpeechModel> m_models;
    CommandModelFiles m_commandModel;
    QStringList m_phrases;
    std::optional<QList<PocketSphinxDecoder::CommonWord>> m_commonWords;
    bool m_commandModelLoaded = false;
    std::unique_ptr<PocketSphinxDecoder> m_decoder;
    quint64 m_task = 0;
    QString m_lastHypothesis;
};
