#include "Views/Terminal/TerminalFindController.h"

#include "Platform/Clock.h"
#include "Platform/TerminalView/TerminalView.h"
#include "Services/SessionStore.h"

TerminalFindController::TerminalFindController(QObject* parent)
    : TerminalFindController(Clock::system(), parent)
{
}

TerminalFindController::TerminalFindController(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_searchTimer(clock.createTimer())
{
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setCallback([this] {
        // A search scheduled for a query or case that has changed since belongs to a later one.
        if (m_query == m_pendingQuery && m_isCaseSensitive == m_pendingCaseSensitive)
            runSearch(true, true);
    });
}

TerminalFindController::~TerminalFindController() = default;

void TerminalFindController::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    updateStatusText();
    scheduleSearch();
}

void TerminalFindController::setCaseSensitive(bool caseSensitive)
{
    if (m_isCaseSensitive == caseSensitive)
        return;
    m_isCaseSensitive = caseSensitive;
    Q_EMIT isCaseSensitiveChanged();
    scheduleSearch();
}

QString TerminalFindController::statusText() const
{
    return m_statusText;
}

void TerminalFindController::updateStatusText()
{
    QString text;
    if (m_query.isEmpty())
        text = QString();
    else if (m_matchCount == 0)
        text = tr("No results");
    else
        text = tr("%1 of %2").arg(std::max(m_currentMatch, 1)).arg(m_matchCount);
    if (text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void TerminalFindController::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged();
}

void TerminalFindController::setMatchCount(int count)
{
    if (m_matchCount != count) {
        m_matchCount = count;
        Q_EMIT matchCountChanged();
    }
    updateStatusText();
}

void TerminalFindController::setCurrentMatch(int match)
{
    if (m_currentMatch != match) {
        m_currentMatch = match;
        Q_EMIT currentMatchChanged();
    }
    updateStatusText();
}

void TerminalFindController::attach(TerminalView* view, SessionStore* store)
{
    m_sessionStore = store;
    if (m_terminalView == view)
        return;
    clearHighlight();
    m_terminalView = view;
    m_lastSearchedTerm.reset();
    setMatchCount(0);
    setCurrentMatch(0);
}

void TerminalFindController::open()
{
    setVisible(true);
    if (!m_query.isEmpty()) {
        m_lastSearchedTerm.reset();
        scheduleSearch();
    }
}

void TerminalFindController::close()
{
    if (!m_isVisible)
        return;
    setVisible(false);
    cancelPendingSearch();
    clearHighlight();
    m_lastSearchedTerm.reset();
    setMatchCount(0);
    setCurrentMatch(0);
    if (m_sessionStore)
        m_sessionStore->requestTerminalFocus();
}

void TerminalFindController::scheduleSearch()
{
    m_pendingQuery = m_query;
    m_pendingCaseSensitive = m_isCaseSensitive;
    m_searchTimer->start(searchDelay);
}

bool TerminalFindController::hasPendingSearch() const
{
    return m_searchTimer->isActive();
}

void TerminalFindController::cancelPendingSearch()
{
    m_searchTimer->stop();
}

void TerminalFindController::findNext()
{
    cancelPendingSearch();
    runSearch(true, false);
}

void TerminalFindController::findPrevious()
{
    cancelPendingSearch();
    runSearch(false, false);
}

void TerminalFindController::clearHighlight()
{
    if (m_terminalView)
        m_terminalView->clearSearch();
}

void TerminalFindController::runSearch(bool forward, bool restart)
{
    if (!m_terminalView)
        return;
    if (m_query.isEmpty()) {
        clearHighlight();
        m_lastSearchedTerm.reset();
        setMatchCount(0);
        setCurrentMatch(0);
        return;
    }
    const bool continues = !restart && m_lastSearchedTerm == m_query && m_lastCaseSensitive == m_isCaseSensitive;
    if (!continues) {
        clearHighlight();
        m_lastSearchedTerm = m_query;
        m_lastCaseSensitive = m_isCaseSensitive;
        setCurrentMatch(0);
        setMatchCount(countMatches(m_terminalView->bufferText(), m_query, m_isCaseSensitive));
    }
    const bool found = forward ? m_terminalView->findNext(m_query, m_isCaseSensitive, true)
                               : m_terminalView->findPrevious(m_query, m_isCaseSensitive, true);
    if (!found) {
        setMatchCount(0);
        setCurrentMatch(0);
        return;
    }
    // The engine found what counting missed: there is at least this one.
    if (m_matchCount == 0)
        setMatchCount(1);
    if (m_currentMatch == 0)
        setCurrentMatch(forward ? 1 : m_matchCount);
    else if (forward)
        setCurrentMatch(m_currentMatch % m_matchCount + 1);
    else
        setCurrentMatch(m_currentMatch == 1 ? m_matchCount : m_currentMatch - 1);
}

int TerminalFindController::countMatches(const QString& text, const QString& query, bool caseSensitive)
{
    if (query.isEmpty())
        return 0;
    const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int count = 0;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        qsizetype from = 0;
        while (from < line.size()) {
            const qsizetype hit = line.indexOf(query, from, sensitivity);
            if (hit < 0)
                break;
            ++count;
            from = hit + query.size();
        }
        lineStart = lineEnd + 1;
    }
    return count;
}

TerminalView* TerminalFindController::terminalView() const
{
    return m_terminalView;
}
