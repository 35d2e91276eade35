#pragma once

#include "Models/RemoteTransfer.h"
#include "Views/Chrome/GlassPanelView.h"

#include <QPointer>

#include <functional>
#include <optional>

class ChromeButton;
class ChromeLabel;
class ChromePresentation;
class ChromeSymbolView;
class QProgressBar;
class RemoteSessionState;

// The row at the top of the terminal while a remote file transfer holds the terminal: the
// first running transfer of the session's remote state ("Uploading <name>" or "Downloading
// <name>"), its progress (indeterminate until the size is known), "Typing resumes when it
// finishes." and "Cancel". Waiting and settled transfers never show here. When the shown
// transfer settles, the next running one takes its place.
//
// Accessibility identifier: "remote-transfer-progress".
class RemoteTransferProgressView final : public GlassPanelView {
    Q_OBJECT

public:
    // `onCancel` gets the id of the transfer to cancel.
    RemoteTransferProgressView(RemoteSessionState* remote, std::function<void(const QString& transferID)> onCancel,
                               QWidget* parent = nullptr);
    ~RemoteTransferProgressView() override;

    void setRemoteState(RemoteSessionState* remote);
    void setOnCancel(std::function<void(const QString& transferID)> onCancel) { m_onCancel = std::move(onCancel); }

    // The transfer shown, absent while none runs.
    std::optional<RemoteTransfer> shownTransfer() const { return m_shown; }
    bool isPresented() const;

    ChromeLabel* titleLabel() const { return m_title; }
    QProgressBar* progressBar() const { return m_progress; }
    ChromeButton* cancelButton() const { return m_cancel; }
    ChromeSymbolView* symbol() const { return m_symbol; }

    // "Uploading " or "Downloading " and the last component of the remote path (a trailing
    // "/" ignored).
    static QString label(const RemoteTransfer& transfer);
    // The bar's fraction: absent (indeterminate) without a total of at least 1, else the
    // share transferred, at most 1.
    static std::optional<double> fractionCompleted(const RemoteTransfer& transfer);

Q_SIGNALS:
    void shownChanged(bool shown);

private:
    void follow();

    QPointer<RemoteSessionState> m_remote;
    std::function<void(const QString&)> m_onCancel;
    std::optional<RemoteTransfer> m_shown;
    ChromeSymbolView* m_symbol;
    ChromeLabel* m_title;
    QProgressBar* m_progress;
    ChromeLabel* m_caption;
    ChromeButton* m_cancel;
    ChromePresentation* m_presentation;
};
