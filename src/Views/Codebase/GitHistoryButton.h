#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include "Views/Codebase/GitCommitHistoryPopover.h"
class GitService;

// The small git mark beside a repository folder of a codebase tree (the panel's root and every
// folder that holds ".git"). A click fetches the folder's history with the panel's shared
// GitService and opens the history popover over it; a click outside closes the popover.
//
// The icon is max(sidebar font size + 2, 12) pixels square. Main thread only.
class GitHistoryButton final : public QAbstractButton {
    Q_OBJECT

public:
    GitHistoryButton(GitService* service, qreal sidebarFontSize, QString folderPath, QWidget* parent = nullptr);
    ~GitHistoryButton() override;

    static int iconSide(qreal sidebarFontSize);

    QString folderPath() const { return m_folderPath; }
    // The open popover, null while none is shown.
    GitCommitHistoryPopover* popover() const { return m_popover; }
    bool isShowingGitHistory() const { return m_popover != nullptr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showHistory();

    QPointer<GitService> m_service;
    qreal m_fontSize;
    QString m_folderPath;
    QPointer<GitCommitHistoryPopover> m_popover;
};
