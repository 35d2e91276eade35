#include "Services/GraphemeString.h"

#include <QTextBoundaryFinder>

namespace {

// True when every code unit is a character of its own: ASCII without carriage returns (a
// carriage return followed by a line feed is one character).
bool isSimple(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r'))
            return false;
    }
    return true;
}

} // namespace

GraphemeString::GraphemeString(const QString& text)
    : m_text(text)
{
    if (isSimple(m_text))
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    m_bounds.append(0);
    while (finder.toNextBoundary() != -1)
        m_bounds.append(int(finder.position()));
    if (m_bounds.size() == 1)
        m_bounds.clear();  // the empty text
}

int GraphemeString::countOf(const QString& text)
{
    if (isSimple(text))
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
