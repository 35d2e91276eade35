#pragma once

#include "Models/RemoteTransfer.h"

#include <QWidget>

#include <functional>

class ChromeLabel;
class QProgressBar;
class SymbolButton;

// One upload or download under the remote file tree: the direction, the file's name, and its
// progress or outcome ("Waiting for the prompt…", a bar, "Downloaded · 1.2 MB", "Cancelled",
// the failure). While it waits or runs it offers Cancel; once settled, Clear, and for a
// finished download also "Show in File Manager" on the local file.
//
// The row keeps no state: the tree builds it again whenever the transfer list changes. Main
// thread only.
class RemoteTransferRow final : public QWidget {
    Q_OBJECT

public:
    RemoteTransferRow(const RemoteTransfer& transfer, qreal sidebarFontSize, QWidget* parent = nullptr);
    ~RemoteTransferRow() override;

    const RemoteTransfer& transfer() const { return m_transfer; }

    std::function<void()> onCancel;
    std::function<void()> onDismiss;
    // Shows the local file in the file manager; FileManagerReveal::reveal() unless replaced.
    std::function<void(const QString& localPath)> onReveal;

    // The file's name: the last component of the remote path ("/" for the root).
    QString fileName() const;
    // The status line's text; empty while a bar shows instead.
    QString statusText() const;
    // The bar of a running transfer, or null.
    QProgressBar* progressBar() const { return m_bar; }
    SymbolButton* cancelButton() const { return m_cancel; }
    SymbolButton* revealButton() const { return m_reveal; }
    SymbolButton* clearButton() const { return m_clear; }

    // The outcome line of a finished transfer.
    static QString finishedText(const RemoteTransfer& transfer);
    // A byte count as file sizes are shown: decimal units (1 KB = 1000 bytes).
    static QString formattedSize(qint64 bytes);
    static QString lastPathComponent(const QString& path);

private:
    RemoteTransfer m_transfer;
    ChromeLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    SymbolButton* m_cancel = nullptr;
    SymbolButton* m_reveal = nullptr;
    SymbolButton* m_clear = nullptr;
};
