#pragma once

#include "Services/SandboxAskpassRequest.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Asks the user an askpass question and sends the answer back to the waiting script.
//
// present() is what a session's controller calls for each request its terminal view reports.
// The question itself is asked by the installed presenter: by default a dialog
// (SandboxAskpassDialog), window-modal on the session's window or application-modal without
// one; tests install a presenter that answers by itself. Every request gets its own question
// and its own reply.
//
// Main thread only.
class SandboxAskpassPresenter {
public:
    // The user's answer; absent when the question was cancelled or denied.
    using Answer = std::optional<QString>;
    using AnswerHandler = std::function<void(const Answer&)>;

    virtual ~SandboxAskpassPresenter() = default;

    // Asks `request` (on `window` when given) and calls `answered` exactly once, on the main
    // thread, possibly before returning.
    virtual void ask(const SandboxAskpassRequest& request, QWidget* window, AnswerHandler answered) = 0;

    // Asks through the installed presenter and replies with the answer. Does nothing outside
    // the sandbox.
    static void present(const SandboxAskpassRequest& request, QWidget* window);

    // The presenter present() uses: the one installed last, else the dialog.
    static SandboxAskpassPresenter& installed();

    // Installs `presenter` for the lifetime of the object (tests).
    class ScopedInstall {
    public:
        explicit ScopedInstall(SandboxAskpassPresenter& presenter);
        ~ScopedInstall();
        ScopedInstall(const ScopedInstall&) = delete;
        ScopedInstall& operator=(const ScopedInstall&) = delete;

    private:
        SandboxAskpassPresenter* m_previous;
    };
};
