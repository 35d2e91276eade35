#pragma once

#include "Services/SessionQuitGuard.h"

#include <QObject>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// The application's launch and quit decisions.
//
// Quitting asks for confirmation while sessions run foreground jobs (SessionQuitGuard words
// it): an alert with "Cancel" and "Quit", in which Return and Escape cancel. Before the main
// window has handed the session store to the guard, and under a test runner, quitting never
// asks. (The single-instance check runs before the application object exists, in main().)
//
// Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // `guard`: the shared quit guard when null.
    explicit AppDelegate(SessionQuitGuard* guard = nullptr, QObject* parent = nullptr);
    ~AppDelegate() override;

    // True when a test runner drives the process ("XCTestConfigurationFilePath" or
    // "XCTestSessionIdentifier" in the environment): no single-instance check, no question.
    static bool isUnderTestRunner();

    // Whether quitting may go ahead now; asks the user when jobs run. `parent` is the window
    // the alert belongs to (may be null).
    bool applicationShouldTerminate(QWidget* parent);

    // The quit alert for `confirmation`: warning style, "Cancel" first (the default and the
    // Escape button, so Return and Escape cancel), then "Quit" (destructive, no key).
    static std::unique_ptr<QMessageBox> makeQuitAlert(const SessionQuitGuard::Confirmation& confirmation,
                                                      QWidget* parent);
    // True when the alert ended with its "Quit" button.
    static bool alertConfirmsQuit(const QMessageBox& alert);

    // Runs the alert modally; replaceable for tests.
    std::function<void(QMessageBox& alert)> runAlert;

private:
    SessionQuitGuard* m_guard;
};
