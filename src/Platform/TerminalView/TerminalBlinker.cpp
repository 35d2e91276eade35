#include "Platform/TerminalView/TerminalBlinker.h"

#include "Platform/Clock.h"

#include <algorithm>

namespace {

// The cursor blinks no faster than this, whatever the desktop says.
constexpr std::chrono::milliseconds shortestCursorInterval{100};

} // namespace

TerminalBlinker::TerminalBlinker(Clock& clock, std::function<void(int row)> redrawRow, std::function<void()> redrawCursor)
    : m_redrawRow(std::move(redrawRow))
    , m_redrawCursor(std::move(redrawCursor))
    , m_textTimer(clock.createTimer())
    , m_cursorTimer(clock.createTimer())
{
    m_textTimer->setSingleShot(false);
    m_textTimer->setCallback([this] { turnText(); });
    m_cursorTimer->setSingleShot(false);
    m_cursorTimer->setCallback([this] { turnCursor(); });
}

TerminalBlinker::~TerminalBlinker() = default;

bool TerminalBlinker::isTextTimerActive() const
{
    return m_textTimer->isActive();
}

bool TerminalBlinker::isCursorTimerActive() const
{
    return m_cursorTimer->isActive();
}

void TerminalBlinker::rowDrawn(int row, bool blinking)
{
    if (row < 0)
        return;
    if (static_cast<std::size_t>(row) >= m_rows.size()) {
        if (!blinking)
            return;
        m_rows.resize(static_cast<std::size_t>(row) + 1, 0);
    }
    std::uint8_t& entry = m_rows[static_cast<std::size_t>(row)];
    if (entry == static_cast<std::uint8_t>(blinking))
        return;
    entry = blinking;
    m_blinkingRows += blinking ? 1 : -1;
    updateTextTimer();
}

void TerminalBlinker::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    if (static_cast<std::size_t>(rows) < m_rows.size()) {
        m_blinkingRows -= static_cast<int>(std::count(m_rows.begin() + rows, m_rows.end(), 1));
        m_rows.resize(static_cast<std::size_t>(rows));
    }
    updateTextTimer();
}

void TerminalBlinker::setWindowActive(bool active)
{
    if (active == m_windowActive)
        return;
    m_windowActive = active;
    updateTextTimer();
}

void TerminalBlinker::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    updateCursorTimer();
}

void TerminalBlinker::setCursorBlinking(bool blinking)
{
    if (blinking == m_cursorBlinking)
        return;
    m_cursorBlinking = blinking;
    updateCursorTimer();
}

void TerminalBlinker::setCursorInterval(std::chrono::milliseconds interval)
{
    interval = interval.count() <= 0 ? std::chrono::milliseconds(0) : std::max(interval, shortestCursorInterval);
    if (interval == m_cursorInterval)
        return;
    m_cursorInterval = interval;
    updateCursorTimer();
    if (m_cursorTimer->isActive())
        m_cursorTimer->start(m_cursorInterval);
}

void TerminalBlinker::keyPressed()
{
    if (!m_cursorTimer->isActive())
        return;
    m_cursorTimer->start(m_cursorInterval);
    if (!m_cursorShown) {
        m_cursorShown = true;
        m_redrawCursor();
    }
}

void TerminalBlinker::updateTextTimer()
{
    const bool run = m_windowActive && m_blinkingRows > 0;
    if (run == m_textTimer->isActive())
        return;
    if (run) {
        m_textTimer->start(textInterval);
        return;
    }
    m_textTimer->stop();
    if (!m_textShown) {
        m_textShown = true;
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            if (m_rows[row])
                m_redrawRow(static_cast<int>(row));
    }
}

void TerminalBlinker::updateCursorTimer()
{
    const bool run = m_focused && m_cursorBlinking && m_cursorInterval.count() > 0;
    if (run == m_cursorTimer->isActive())
        return;
    if (run) {
        m_cursorTimer->start(m_cursorInterval);
        return;
    }
    m_cursorTimer->stop();
    if (!m_cursorShown) {
        m_cursorShown = true;
        m_redrawCursor();
    }
}

void TerminalBlinker::turnText()
{
    m_textShown = !m_textShown;
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row])
            m_redrawRow(static_cast<int>(row));
}

void TerminalBlinker::turnCursor()
{
    m_cursorShown = !m_cursorShown;
    m_redrawCursor();
}
