#pragma once

#include "Models/NGramPrediction.h"
#include "Views/Chrome/GlassPanelView.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One of the two suggestion panels: a column of rows 26 points high on a glass panel (corner
// radius 12, padding 6) with the key hints under them. A prediction row shows the typed part of
// the line dimmed and the part that accepting adds in medium weight, cut in the middle when
// too wide, then a three-step confidence bar; a "#" row shows the command's name and its
// description (cut at the end), the name led by a warning mark when the command deletes,
// discards, kills, prunes or vacuums. The selected row of the active panel carries the highlight and
// the accept badge; hovering a row fills it (and selects it in the active panel); clicking a
// row accepts it.
//
// The panel takes no keyboard focus. All shown text is escaped as plain text.
class SuggestionPanelView final : public GlassPanelView {
    Q_OBJECT
    // The rows as text, one a line (for accessibility and the window-state report).
    Q_PROPERTY(QString text READ text)

public:
    struct Row {
        // Prediction rows: the typed part and the added part; "#" rows: name and description.
        QString first;
        QString second;
        // Present for prediction rows.
        std::optional<Confidence> confidence;
        // A "#" row whose command deletes, discards, kills, prunes or vacuums: it carries a
        // warning mark before its name.
        bool isDestructive = false;
    };

    explicit SuggestionPanelView(QWidget* parent = nullptr);
    ~SuggestionPanelView() override;

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    QString text() const;
    // The panel takes the keys and shows the selection.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selectedIndex; }
    void setAcceptsWithTab(bool accepts);
    std::optional<int> hoveredIndex() const { return m_hoveredIndex; }

    QSize sizeHint() const override;

    // A row was clicked (after it was selected); the hovered row became selected.
    std::function<void(int index)> onAccept;
    std::function<void(int index)> onSelect;

    // The row at a point of the panel, if any.
    std::optional<int> rowAt(const QPoint& point) const;
    QRectF rowRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHoveredIndex(std::optional<int> index);
    void paintPredictionRow(QPainter& painter, const Row& row, const QRectF& rect, bool selected) const;
    void paintSemanticRow(QPainter& painter, const Row& row, const QRectF& rect, bool selected) const;
    void paintBadge(QPainter& painter, const QRectF& rect, bool visible) const;
    QRectF badgeRect(const QRectF& rowRect) const;

    std::vector<Row> m_rows;
    bool m_active = false;
    int m_selectedIndex = 0;
    bool m_acceptsWithTab = true;
    std::optional<int> m_hoveredIndex;
};
