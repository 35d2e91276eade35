#include "Views/Terminal/SuggestionOverlayLayout.h"

#include "Services/GraphemeString.h"

#include <algorithm>

namespace SuggestionOverlayLayout {

double panelWidth(int characters)
{
    return std::clamp(basePanelWidth + widthPerCharacter * characters, minimumPanelWidth, maximumPanelWidth);
}

QSizeF estimatedPanelSize(const std::vector<NGramPrediction>& predictions, const std::vector<SemanticCommand>& semantic,
                          double areaWidth)
{
    double width = 0;
    size_t rows = 0;
    if (!predictions.empty()) {
        int longest = 0;
        for (const NGramPrediction& prediction : predictions)
            longest = std::max(longest, GraphemeString::countOf(prediction.suggestion));
        width = panelWidth(longest);
        rows = predictions.size();
    }
    if (!semantic.empty()) {
        int longest = 0;
        for (const SemanticCommand& command : semantic)
            longest = std::max(longest, GraphemeString::countOf(command.command.name)
                                            + GraphemeString::countOf(command.command.description));
        width += panelWidth(longest) + (predictions.empty() ? 0 : panelGap);
        rows = std::max(rows, semantic.size());
    }
    const double usable = std::max(0.0, areaWidth - usableWidthReduction);
    return {std::min(usable, width), static_cast<double>(rows) * rowHeight + footerHeight + paddingAllowance};
}

TerminalCaretGeometry::Placement panelPlacement(const std::optional<TerminalCaretGeometry>& geometry, const QSizeF& area,
                                                const QSizeF& panel, int bufferLength)
{
    if (!geometry)
        return {24, 8, false};
    const int anchorColumn = std::max(0, geometry->caretColumn - bufferLength);
    const double cellHeight = geometry->cellHeight();
    const double lineTop = geometry->caretTop();
    double y = lineTop + cellHeight + caretGap;
    bool above = false;
    if (area.height() < y + panel.height()) {
        y = lineTop - panel.height() - caretGap;
        above = true;
    }
    y = std::max(0.0, y);
    const double x = std::min(std::max(area.width() - panel.width() - sideMargin, sideMargin),
                              std::max(anchorColumn * geometry->cellWidth(), sideMargin));
    return {y, x, above};
}

std::pair<QString, QString> split(const QString& buffer, const QString& suggestion)
{
    if (buffer.isEmpty() || suggestion.size() < buffer.size())
        return {QString(), suggestion};
    const QString prefix = suggestion.left(buffer.size());
    if (prefix.toLower() == buffer.toLower())
        return {prefix, suggestion.mid(buffer.size())};
    return {QString(), suggestion};
}

QStringList footerTexts(bool acceptsWithTab)
{
    return {QStringLiteral("↑↓ select"), acceptsWithTab ? QStringLiteral("⇥ accept") : QStringLiteral("→ accept"),
            QStringLiteral("esc dismiss")};
}

QString badgeGlyph(bool acceptsWithTab)
{
    return acceptsWithTab ? QStringLiteral("⇥") : QStringLiteral("→");
}

QString badgeToolTip(bool acceptsWithTab)
{
    return acceptsWithTab ? QStringLiteral("Tab or → accepts") : QStringLiteral("→ accepts");
}

} // namespace SuggestionOverlayLayout
