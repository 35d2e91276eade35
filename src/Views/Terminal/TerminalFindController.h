#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class SessionStore;
class TerminalView;

// Find in scrollback for one terminal pane: the state of its find bar and the search over the
// attached terminal view (the screen and its scrollback, or the alternate screen while a
// full-screen program runs).
//
// Editing the query or the case toggle searches again 0.15 s after the last edit (through the
// clock, so tests advance time instead of waiting), from the start: the matches are counted
// (literal, non-overlapping, within lines) and the engine selects and scrolls to its first
// match. findNext() and findPrevious() continue the same search at once. currentMatch is the
// controller's own cyclic position, moved by one per step the engine confirms; statusText()
// shows it as "n of m".
//
// The query and the case setting survive closing the bar; the count, the position and the
// highlight do not, and reopening searches again. Closing gives the keyboard focus back to the
// terminal through the store's focus token.
//
// Main thread only.
class TerminalFindController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isCaseSensitive READ isCaseSensitive WRITE setCaseSensitive NOTIFY isCaseSensitiveChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY matchCountChanged)
    Q_PROPERTY(int currentMatch READ currentMatch NOTIFY currentMatchChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

public:
    static constexpr std::chrono::milliseconds searchDelay{150};

    // `clock` drives the debounce; it must outlive the controller.
    explicit TerminalFindController(QObject* parent = nullptr);
    explicit TerminalFindController(Clock& clock, QObject* parent = nullptr);
    ~TerminalFindController() override;

    bool isVisible() const { return m_isVisible; }
    QString query() const { return m_query; }
    // A real change searches again after the delay.
    void setQuery(const QString& query);
    bool isCaseSensitive() const { return m_isCaseSensitive; }
    // A real change searches again after the delay.
    void setCaseSensitive(bool caseSensitive);
    int matchCount() const { return m_matchCount; }
    // 1-based; 0 when there is none.
    int currentMatch() const { return m_currentMatch; }
    // Empty for an empty query, "No results" without matches, else "n of m".
    QString statusText() const;

    // Searches `view` from now on (null: nothing); `store` gets the focus back on close. A new
    // view clears the highlight on the previous one and forgets the search.
    void attach(TerminalView* view, SessionStore* store);
    TerminalView* terminalView() const;

    // Shows the bar; with a query, searches again after the delay, from the start.
    void open();
    // Hides the bar, clears the highlight and the count, and asks for terminal focus.
    void close();
    // Searches again after the delay, replacing a pending search.
    void scheduleSearch();
    bool hasPendingSearch() const;
    // The next or previous match of the current search, at once.
    void findNext();
    void findPrevious();

    // The non-overlapping occurrences of `query` in `text`, counted line by line (a match never
    // spans a line feed), compared literally, ignoring case unless `caseSensitive`.
    static int countMatches(const QString& text, const QString& query, bool caseSensitive);

Q_SIGNALS:
    void isVisibleChanged();
    void queryChanged();
    void isCaseSensitiveChanged();
    void matchCountChanged();
    void currentMatchChanged();
    void statusTextChanged();

private:
    void runSearch(bool forward, bool restart);
    void cancelPendingSearch();
    void clearHighlight();
    void setVisible(bool visible);
    void setMatchCount(int count);
    void setCurrentMatch(int match);
    void updateStatusText();

    std::unique_ptr<ClockTimer> m_searchTimer;
    bool m_isVisible = false;
    QString m_query;
    bool m_isCaseSensitive = false;
    int m_matchCount = 0;
    int m_currentMatch = 0;
    QString m_statusText;
    QPointer<TerminalView> m_terminalView;
    QPointer<SessionStore> m_sessionStore;
    // The query of the last search that started over; absent makes the next one start over.
    std::optional<QString> m_lastSearchedTerm;
    bool m_lastCaseSensitive = false;
    // What the pending debounced search was scheduled for.
    QString m_pendingQuery;
    bool m_pendingCaseSensitive = false;
};
