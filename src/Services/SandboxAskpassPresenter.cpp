/*
 * Routes an askpass question to the installed presenter and passes the answer on to the request's
 * reply(). A single static pointer holds the override, and the built-in dialog serves while it is
 * null. ScopedInstall swaps the pointer and puts the previous one back, so nested installs must
 * end in reverse order.
 */
#include "Services/SandboxAskpassPresenter.h"

#include "Services/SandboxFolderAccess.h"
#include "Views/Terminal/SandboxAskpassDialog.h"

namespace {

class DialogPresenter final : public SandboxAskpassPresenter {
public:
    void ask(const SandboxAskpassRequest& request, QWidget* window, AnswerHandler answered) override
    {
        SandboxAskpassDialog::ask(request, window, std::move(answered));
    }
};

SandboxAskpassPresenter*& installedPresenter()
{
    static SandboxAskpassPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

void SandboxAskpassPresenter::present(const SandboxAskpassRequest& request, QWidget* window)
{
    if (!SandboxFolderAccess::isSandboxed())
        return;
    // The request is captured by value because the answer may come after present() has returned.
    installed().ask(request, window, [request](const Answer& answer) { request.reply(answer); });
}

SandboxAskpassPresenter& SandboxAskpassPresenter::installed()
{
    static DialogPresenter dialog;
    SandboxAskpassPresenter* presenter = installedPresenter();
    return presenter ? *presenter : dialog;
}

SandboxAskpassPresenter::ScopedInstall::ScopedInstall(SandboxAskpassPresenter& presenter)
    : m_previous(installedPresenter())
{
    installedPresenter() = &presenter;
}

SandboxAskpassPresenter::ScopedInstall::~ScopedInstall()
{
    installedPresenter() = m_previous;
}
