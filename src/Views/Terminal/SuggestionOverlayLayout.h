#pragma once

#include "Models/NGramPrediction.h"
#include "Models/SemanticCommand.h"
#include "Models/TerminalCaretGeometry.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The size and place rules of the suggestion panel, kept apart from drawing so that they can
// be checked without a screen. Sizes are estimated from character counts (96 points plus 7.6
// per character, each panel 220 to 560 wide; 26 per row, 20 for the footer, 14 of padding),
// never measured.
namespace SuggestionOverlayLayout {

constexpr double basePanelWidth = 96;
constexpr double widthPerCharacter = 7.6;
constexpr double minimumPanelWidth = 220;
constexpr double maximumPanelWidth = 560;
constexpr double panelGap = 12;
constexpr double rowHeight = 26;
constexpr double footerHeight = 20;
constexpr double paddingAllowance = 14;
constexpr double sideMargin = 8;
constexpr double usableWidthReduction = 16;
constexpr double caretGap = 4;
constexpr double panelPadding = 6;
constexpr double rowSpacing = 1;
constexpr double cornerRadius = 12;

// The clamped width of a panel whose longest row text has `characters` characters.
double panelWidth(int characters);
// The estimated size of both panels side by side in an area `areaWidth` wide.
QSizeF estimatedPanelSize(const std::vector<NGramPrediction>& predictions,
                          const std::vector<SemanticCommand>& semantic, double areaWidth);
// Where the panel goes: below the caret line (4 points under it) unless it does not fit, then
// above it; its left edge under the first character of the typed line (`bufferLength`
// characters before the caret), at least 8 points from either side. Without a geometry: below,
// at x 8, y 24.
TerminalCaretGeometry::Placement panelPlacement(const std::optional<TerminalCaretGeometry>& geometry,
                                                const QSizeF& area, const QSizeF& panel, int bufferLength);
// The part of `suggestion` that was typed (in the suggestion's own letter case) and the part
// that accepting adds.
std::pair<QString, QString> split(const QString& buffer, const QString& suggestion);
// The key hints under the rows.
QStringList footerTexts(bool acceptsWithTab);
// The accept badge's glyph and tooltip.
QString badgeGlyph(bool acceptsWithTab);
QString badgeToolTip(bool acceptsWithTab);

} // namespace SuggestionOverlayLayout
