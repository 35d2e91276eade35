#pragma once

#include "Views/Chrome/GlassPanel.h"

#include <QWidget>

// A widget drawn as a glass panel (GlassPanel) in a rounded rectangle or a capsule, the base
// of floating chrome such as banners and the find bar. Subclasses give it a layout and
// contents; an interactive panel lightens under the pointer.
class GlassPanelView : public QWidget {
    Q_OBJECT

public:
    enum class Shape { roundedRect, capsule };

    // `cornerRadius` applies to a rounded rectangle.
    GlassPanelView(Shape shape, qreal cornerRadius, bool interactive, QWidget* parent = nullptr);
    ~GlassPanelView() override;

    Shape shape() const { return m_shape; }
    qreal cornerRadius() const { return m_cornerRadius; }
    bool isInteractive() const { return m_interactive; }
    GlassPanel::Interaction interaction() const { return m_interaction; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setInteraction(GlassPanel::Interaction interaction);

    Shape m_shape;
    qreal m_cornerRadius;
    bool m_interactive;
    GlassPanel::Interaction m_interaction = GlassPanel::Interaction::idle;
};
