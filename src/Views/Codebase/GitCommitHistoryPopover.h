#pragma once

#include <QPointer>
#include <QWidget>

class Clock;
class ChromeLabel;
class GitService;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The git history popover: the repository's name, then "Loading commits..." while the
// service fetches, its error, the list of commits (CommitRowView) or "No commits found", and
// the footer "Last 50 commits". It observes the panel's GitService and starts nothing itself.
//
// It floats over the main window (a child of the window, raised above the rest) 440 × 420
// pixels, below the button that opened it; a click anywhere outside it or Escape closes it.
// Main thread only.
class GitCommitHistoryPopover final : public QWidget {
    Q_OBJECT

public:
    enum class Page { loading, error, list, empty };

    // `clock` runs the rows' "Copied!" confirmations (the system clock when null).
    GitCommitHistoryPopover(GitService* service, QWidget* window, Clock* clock = nullptr);
    ~GitCommitHistoryPopover() override;

    // Places the popover below `anchor` (inside the window) and shows it.
    void showBelow(QWidget* anchor);

    Page page() const;
    // The commit rows shown, in order.
    int rowCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPointer<GitService> m_service;
    Clock* m_clock;
    ChromeLabel* m_repoName;
    QStackedWidget* m_pages;
    ChromeLabel* m_errorText;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QScrollArea* m_scroll;
};
