#pragma once

#include "Services/RunningSessionJobsSource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// Decides whether quitting needs a confirmation, and words it.
//
// The main window hands the session store to the shared guard when it is shown; the guard holds
// it weakly. Before that (or once the store is gone) quitting goes ahead without a question.
// Main thread only.
class SessionQuitGuard final : public QObject {
    Q_OBJECT

public:
    struct Confirmation {
        QString title;
        QString message;

        friend bool operator==(const Confirmation&, const Confirmation&) = default;
    };

    explicit SessionQuitGuard(QObject* parent = nullptr);
    ~SessionQuitGuard() override;

    static SessionQuitGuard& shared();

    // Holds `store` weakly. It must declare RunningSessionJobsSource with Q_INTERFACES;
    // anything else (or nullptr) leaves the guard without a store.
    void setStore(QObject* store);
    // The store, absent before it was set or once it is gone.
    RunningSessionJobsSource* store() const;

    // The confirmation for the jobs the store reports now; absent without a store or jobs.
    std::optional<Confirmation> confirmationForQuit() const;

    // The confirmation for `running` (name and job of each session, in sidebar order); absent
    // for an empty list. At most five sessions are listed by name.
    static std::optional<Confirmation> confirmation(const QList<RunningSessionJob>& running);

private:
    QPointer<QObject> m_store;
};
