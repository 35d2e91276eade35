#include "Views/Chrome/ChromeText.h"

#include "Views/Chrome/ChromeLabel.h"

#include <QTextDocument>

namespace ChromeText {

QString toolTip(const QString& text)
{
    const QString safe = ChromeLabel::displayedText(text);
    if (!Qt::mightBeRichText(safe))
        return safe;
    return QStringLiteral("<qt>") + safe.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace ChromeText
