#include "Views/Chrome/ChromeText.h"

#include <QTextDocument>

namespace ChromeText {

QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
        const bool bidi = (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
        if (control)
            result += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (bidi)
            result += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

QString toolTip(const QString& text)
{
    const QString safe = escaped(text);
    if (!Qt::mightBeRichText(safe))
        return safe;
    return QStringLiteral("<qt>") + safe.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace ChromeText
