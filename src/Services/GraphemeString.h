#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A text seen as a sequence of user-perceived characters (extended grapheme clusters).
//
// Command search counts, compares and slices words by these characters, so that an accented
// letter written as a base letter plus a combining mark counts as one character. Most words
// are plain ASCII; for them every code unit is one character and no boundaries are stored.
class GraphemeString {
public:
    GraphemeString() = default;
    explicit GraphemeString(const QString& text);

    const QString& text() const { return m_text; }
    int count() const { return m_bounds.isEmpty() ? int(m_text.size()) : int(m_bounds.size()) - 1; }

    // The character at `index` (0 <= index < count()).
    QStringView at(int index) const { return slice(index, index + 1); }

    // Characters [from, to) as one view into text().
    QStringView slice(int from, int to) const
    {
        const qsizetype start = offset(from);
        return QStringView(m_text).mid(start, offset(to) - start);
    }

    // The number of characters of `text`, without keeping the boundaries.
    static int countOf(const QString& text);

private:
    qsizetype offset(int index) const { return m_bounds.isEmpty() ? index : m_bounds[index]; }

    QString m_text;
    // Code-unit offsets of the character boundaries, count() + 1 of them starting with 0;
    // empty when each code unit is a character of its own.
    QList<int> m_bounds;
};
