#include "Services/SearchText.h"

#include "Services/GraphemeString.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace SearchText {

namespace {

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

char32_t nextScalar(QStringView text, qsizetype& index)
{
    const QChar c = text[index++];
    if (c.isHighSurrogate() && index < text.size() && text[index].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index++]);
    if (c.isSurrogate())
        return 0xFFFD;
    return c.unicode();
}

QString lowercased(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    // ICU applies the full mapping with its context rules (a final sigma among them).
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = u_strToLower(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), source, length, "", &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(needed);
        error = U_ZERO_ERROR;
        needed = u_strToLower(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), source, length, "", &error);
    }
    if (U_FAILURE(error))
        return text.toLower();
    result.resize(needed);
    return result;
}

QString canonical(const QString& text)
{
    if (isAscii(text))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

bool isLetterMarkOrNumber(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QStringList cleanedWords(const QString& text)
{
    QStringList words;
    if (isAscii(text)) {
        qsizetype start = -1;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool keep = i < text.size() && text[i].isLetterOrNumber();
            if (keep && start < 0) {
                start = i;
            } else if (!keep && start >= 0) {
                words.append(text.mid(start, i - start));
                start = -1;
            }
        }
        return words;
    }
    QString current;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = nextScalar(text, i);
        if (isLetterMarkOrNumber(scalar)) {
            if (QChar::requiresSurrogates(scalar)) {
                current.append(QChar(QChar::highSurrogate(scalar)));
                current.append(QChar(QChar::lowSurrogate(scalar)));
            } else {
                current.append(QChar(char16_t(scalar)));
            }
        } else if (!current.isEmpty()) {
            words.append(canonical(current));
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(canonical(current));
    return words;
}

bool isNumber(QStringView character)
{
    if (character.isEmpty())
        return false;
    qsizetype i = 0;
    const char32_t first = nextScalar(character, i);
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isSingleNonNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Most terms are longer than one code unit of ASCII; those cannot be one character.
    if (text.size() == 1)
        return !isNumber(text);
    if (isAscii(text) && !(text.size() == 2 && text == QLatin1String("\r\n")))
        return false;
    return GraphemeString::countOf(text) == 1 && !isNumber(text);
}

bool codePointLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextScalar(a, i);
        const char32_t y = nextScalar(b, j);
        if (x != y)
            return x < y;
    }
    return i == a.size() && j < b.size();
}

bool containsWholeWords(const QString& text, const QString& part)
{
    const QString padded = QLatin1Char(' ') + text + QLatin1Char(' ');
    const QString needle = QLatin1Char(' ') + part + QLatin1Char(' ');
    return padded.contains(needle);
}

} // namespace SearchText
