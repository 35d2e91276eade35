#pragma once

#include <QObject>
#include <QString>

// The process-wide suggestion engine, as the session store feeds it: the working directory of
// the session whose shell last changed folder, and every command a local session ran.
//
// This outline keeps the working directory and learns nothing yet; command assistance fills
// in the model behind incrementalUpdate().
//
// Main thread only.
class AutocompleteEngine final : public QObject {
    Q_OBJECT

public:
    explicit AutocompleteEngine(QObject* parent = nullptr);
    ~AutocompleteEngine() override;

    // The one engine, made on first use.
    static AutocompleteEngine& shared();

    // The directory used as context when learning or predicting commands.
    QString currentCWD() const { return m_currentCWD; }
    void setCurrentCWD(const QString& path) { m_currentCWD = path; }

    // Learns one executed command at once.
    void incrementalUpdate(const QString& command);

private:
    QString m_currentCWD;
};
