#include "Views/Terminal/SuggestionPanelView.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Terminal/SuggestionOverlayLayout.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

namespace Layout = SuggestionOverlayLayout;

constexpr double rowPadding = 10;
constexpr double stackSpacing = 8;
constexpr double barWidth = 10;
constexpr double barHeight = 3;
constexpr double barSpacing = 2;
constexpr double badgeWidth = 18;
constexpr double badgeHeight = 16;
constexpr double footerSpacing = 12;

QFont typedFont()
{
    return ChromeFont::system(12.5, QFont::Normal, true);
}

QFont completionFont()
{
    return ChromeFont::system(12.5, QFont::Medium, true);
}

QFont descriptionFont()
{
    return ChromeFont::system(11);
}

QFont footerFont()
{
    return ChromeFont::system(11);
}

QFont badgeFont()
{
    return ChromeFont::system(10, QFont::DemiBold);
}

double confidenceBarWidth()
{
    return 3 * barWidth + 2 * barSpacing;
}

QColor barColor(Confidence confidence, int position)
{
    const ChromePalette& palette = ChromePalette::current();
    switch (confidence) {
    case Confidence::High: return palette.systemGreen();
    case Confidence::Medium: return position < 2 ? palette.systemYellow() : palette.subtleFill();
    case Confidence::Low: break;
    }
    return position == 0 ? palette.systemOrange() : palette.subtleFill();
}

QString shown(const QString& text)
{
    return ChromeLabel::displayedText(text);
}

// The mark before the name of a command that deletes, discards, kills, prunes or vacuums.
const QString warningMark = QStringLiteral("\u26A0");

QFont warningFont()
{
    return ChromeFont::system(12.5, QFont::DemiBold);
}

double warningWidth(const SuggestionPanelView::Row& row)
{
    return row.isDestructive ? QFontMetricsF(warningFont()).horizontalAdvance(warningMark) + 6 : 0;
}

} // namespace

SuggestionPanelView::SuggestionPanelView(QWidget* parent)
    : GlassPanelView(Shape::roundedRect, Layout::cornerRadius, false, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

SuggestionPanelView::~SuggestionPanelView() = default;

void SuggestionPanelView::setRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    setAccessibleName(text());
    if (m_hoveredIndex && *m_hoveredIndex >= static_cast<int>(m_rows.size()))
        m_hoveredIndex.reset();
    updateGeometry();
    update();
}

QString SuggestionPanelView::text() const
{
    QStringList lines;
    for (const Row& row : m_rows)
        lines.append(row.confidence ? shown(row.first + row.second)
                                    : (row.isDestructive ? warningMark + QLatin1Char(' ') : QString()) + shown(row.first)
                                          + QStringLiteral(" — ") + shown(row.second));
    return lines.join(QLatin1Char('\n'));
}

void SuggestionPanelView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void SuggestionPanelView::setSelectedIndex(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    update();
}

void SuggestionPanelView::setAcceptsWithTab(bool accepts)
{
    if (m_acceptsWithTab == accepts)
        return;
    m_acceptsWithTab = accepts;
    update();
}

QSize SuggestionPanelView::sizeHint() const
{
    const QFontMetricsF typed(typedFont());
    const QFontMetricsF completion(completionFont());
    const QFontMetricsF description(descriptionFont());
    double content = 0;
    for (const Row& row : m_rows) {
        double text = 0;
        if (row.confidence) {
            text = typed.horizontalAdvance(shown(row.first)) + completion.horizontalAdvance(shown(row.second))
                + stackSpacing + confidenceBarWidth();
        } else {
            text = warningWidth(row) + completion.horizontalAdvance(shown(row.first)) + stackSpacing
                + description.horizontalAdvance(shown(row.second));
        }
        content = std::max(content, text + 2 * stackSpacing + badgeWidth);
    }
    const QFontMetricsF footer(footerFont());
    double footerWidth = 0;
    for (const QString& text : Layout::footerTexts(m_acceptsWithTab))
        footerWidth += footer.horizontalAdvance(text) + footerSpacing;
    content = std::max(content, footerWidth);
    const double width = std::clamp(content + 2 * rowPadding + 2 * Layout::panelPadding, Layout::minimumPanelWidth,
                                    Layout::maximumPanelWidth);
    const double height = 2 * Layout::panelPadding + static_cast<double>(m_rows.size()) * (Layout::rowHeight + Layout::rowSpacing)
        + Layout::footerHeight;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF SuggestionPanelView::rowRect(int index) const
{
    const double y = Layout::panelPadding + index * (Layout::rowHeight + Layout::rowSpacing);
    return {Layout::panelPadding, y, width() - 2 * Layout::panelPadding, Layout::rowHeight};
}

std::optional<int> SuggestionPanelView::rowAt(const QPoint& point) const
{
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        if (rowRect(i).contains(point))
            return i;
    }
    return std::nullopt;
}

QRectF SuggestionPanelView::badgeRect(const QRectF& row) const
{
    return {row.right() - rowPadding - badgeWidth, row.center().y() - badgeHeight / 2, badgeWidth, badgeHeight};
}

void SuggestionPanelView::paintEvent(QPaintEvent* event)
{
    GlassPanelView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChromePalette& palette = ChromePalette::current();
    const int count = static_cast<int>(m_rows.size());
    const bool highlighted = m_active && m_selectedIndex >= 0 && m_selectedIndex < count;
    if (highlighted) {
        QColor fill = palette.accent();
        fill.setAlphaF(0.18);
        QPainterPath path;
        path.addRoundedRect(rowRect(m_selectedIndex), 6, 6);
        painter.fillPath(path, fill);
    }
    for (int i = 0; i < count; ++i) {
        const QRectF rect = rowRect(i);
        const bool selected = highlighted && i == m_selectedIndex;
        if (m_hoveredIndex == i && !selected) {
            QPainterPath path;
            path.addRoundedRect(rect, 6, 6);
            painter.fillPath(path, palette.hoverFill());
        }
        if (m_rows[i].confidence)
            paintPredictionRow(painter, m_rows[i], rect, selected);
        else
            paintSemanticRow(painter, m_rows[i], rect, selected);
    }

    // The key hints.
    const double footerTop = Layout::panelPadding + count * (Layout::rowHeight + Layout::rowSpacing);
    painter.setFont(footerFont());
    painter.setPen(palette.tertiaryText());
    double x = Layout::panelPadding + rowPadding;
    const QFontMetricsF metrics(footerFont());
    for (const QString& text : Layout::footerTexts(m_acceptsWithTab)) {
        const double advance = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x, footerTop, advance + 1, Layout::footerHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += advance + footerSpacing;
    }
}

void SuggestionPanelView::paintPredictionRow(QPainter& painter, const Row& row, const QRectF& rect, bool selected) const
{
    const ChromePalette& palette = ChromePalette::current();
    const QRectF badge = badgeRect(rect);
    const double barRight = badge.left() - stackSpacing;
    const double barLeft = barRight - confidenceBarWidth();
    const double textLeft = rect.left() + rowPadding;
    const double available = std::max(0.0, barLeft - stackSpacing - textLeft);

    QString typed = shown(row.first);
    QString completion = shown(row.second);
    const QFontMetricsF typedMetrics(typedFont());
    const QFontMetricsF completionMetrics(completionFont());
    if (typedMetrics.horizontalAdvance(typed) + completionMetrics.horizontalAdvance(completion) > available) {
        // Cut in the middle: keep the beginning and the end of the whole line.
        const QString whole = typed + completion;
        const QString elided = completionMetrics.elidedText(whole, Qt::ElideMiddle, available);
        const int keep = std::min<int>(typed.size(), elided.indexOf(QChar(0x2026)) < 0 ? typed.size() : elided.indexOf(QChar(0x2026)));
        typed = elided.left(keep);
        completion = elided.mid(keep);
    }
    painter.setFont(typedFont());
    painter.setPen(palette.secondaryText());
    const double typedWidth = typedMetrics.horizontalAdvance(typed);
    painter.drawText(QRectF(textLeft, rect.top(), typedWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, typed);
    painter.setFont(completionFont());
    painter.setPen(palette.primaryText());
    painter.drawText(QRectF(textLeft + typedWidth, rect.top(), std::max(0.0, available - typedWidth) + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, completion);

    for (int i = 0; i < 3; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(barLeft + i * (barWidth + barSpacing), rect.center().y() - barHeight / 2, barWidth, barHeight), 1, 1);
        painter.fillPath(bar, barColor(*row.confidence, i));
    }
    paintBadge(painter, badge, selected);
}

void SuggestionPanelView::paintSemanticRow(QPainter& painter, const Row& row, const QRectF& rect, bool selected) const
{
    const ChromePalette& palette = ChromePalette::current();
    const QRectF badge = badgeRect(rect);
    double textLeft = rect.left() + rowPadding;
    if (row.isDestructive) {
        painter.setFont(warningFont());
        painter.setPen(palette.warning());
        painter.drawText(QRectF(textLeft, rect.top(), warningWidth(row), rect.height()), Qt::AlignLeft | Qt::AlignVCenter, warningMark);
        textLeft += warningWidth(row);
    }
    const QString name = shown(row.first);
    const double nameWidth = QFontMetricsF(completionFont()).horizontalAdvance(name);
    painter.setFont(completionFont());
    painter.setPen(palette.primaryText());
    painter.drawText(QRectF(textLeft, rect.top(), nameWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    const double descriptionLeft = textLeft + nameWidth + stackSpacing;
    const double available = std::max(0.0, badge.left() - stackSpacing - descriptionLeft);
    const QString description = QFontMetricsF(descriptionFont()).elidedText(shown(row.second), Qt::ElideRight, available);
    painter.setFont(descriptionFont());
    painter.setPen(palette.secondaryText());
    painter.drawText(QRectF(descriptionLeft, rect.top(), available + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     description);
    paintBadge(painter, badge, selected);
}

void SuggestionPanelView::paintBadge(QPainter& painter, const QRectF& rect, bool visible) const
{
    if (!visible)
        return;
    const ChromePalette& palette = ChromePalette::current();
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    painter.fillPath(path, palette.subtleFill());
    painter.setFont(badgeFont());
    painter.setPen(palette.secondaryText());
    painter.drawText(rect, Qt::AlignCenter, SuggestionOverlayLayout::badgeGlyph(m_acceptsWithTab));
}

void SuggestionPanelView::setHoveredIndex(std::optional<int> index)
{
    if (m_hoveredIndex == index)
        return;
    m_hoveredIndex = index;
    if (index && m_active && onSelect)
        onSelect(*index);
    update();
}

void SuggestionPanelView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredIndex(rowAt(event->position().toPoint()));
    GlassPanelView::mouseMoveEvent(event);
}

void SuggestionPanelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> row = rowAt(event->position().toPoint());
    if (!row)
        return;
    m_selectedIndex = *row;
    if (onAccept)
        onAccept(*row);
    event->accept();
}

void SuggestionPanelView::leaveEvent(QEvent* event)
{
    setHoveredIndex(std::nullopt);
    GlassPanelView::leaveEvent(event);
}

bool SuggestionPanelView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> row = rowAt(help->pos());
        if (row && m_active && *row == m_selectedIndex && badgeRect(rowRect(*row)).contains(help->pos()))
            QToolTip::showText(help->globalPos(), SuggestionOverlayLayout::badgeToolTip(m_acceptsWithTab), this);
        else
            QToolTip::hideText();
        return true;
    }
    return GlassPanelView::event(event);
}
