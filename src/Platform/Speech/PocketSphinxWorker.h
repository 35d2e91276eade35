#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class PocketSphinxDecoder;

// The decoding side of PocketSphinxRecognizer, living on its recognition thread. The decoder
// is loaded on first use and kept for the rest of the run.
class PocketSphinxWorker final : public QObject {
    Q_OBJECT

public:
    explicit PocketSphinxWorker(QString modelFolder);
    ~PocketSphinxWorker() override;

public Q_SLOTS:
    void begin(quint64 task, const QStringList& hints);
    void append(quint64 task, const QByteArray& samples);
    void finish(quint64 task);
    void cancel(quint64 task);

Q_SIGNALS:
    void resultReady(quint64 task, const QString& text, bool isFinal);
    void failed(quint64 task, const QString& description);

private:
    bool ensureDecoder(quint64 task);

    QString m_modelFolder;
    std::unique_ptr<PocketSphinxDecoder> m_decoder;
    quint64 m_task = 0;
    QString m_lastHypothesis;
};
