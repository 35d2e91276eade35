#pragma once

#include "Models/GitCommit.h"

#include <QWidget>

#include <memory>
#include <vector>

class Clock;
class ClockTimer;
class ChromeLabel;
class QLabel;
class QToolButton;

// One commit of the git history popover: its subject (at most three lines), then the short
// hash as a button, the author and, at the trailing edge, the relative date. Clicking the hash
// puts the seven-character hash on the clipboard and shows a check mark and "Copied!" for
// 1.5 s; each click schedules its own reset, so an earlier click's reset can end a later
// confirmation early. Subjects and names are outside text, shown as plain, escaped text.
class CommitRowView final : public QWidget {
    Q_OBJECT

public:
    CommitRowView(const GitCommit& commit, bool isLast, Clock* clock, QWidget* parent = nullptr);
    ~CommitRowView() override;

    bool justCopied() const { return m_justCopied; }
    // What a click on the hash does.
    void copyHash();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setJustCopied(bool copied);

    GitCommit m_commit;
    bool m_isLast;
    Clock* m_clock;
    bool m_justCopied = false;
    QToolButton* m_hashButton;
    QLabel* m_copiedLabel;
    std::vector<std::unique_ptr<ClockTimer>> m_resets;
};
