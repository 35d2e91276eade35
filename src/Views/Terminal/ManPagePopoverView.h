#pragma once

#include "Views/Chrome/GlassPanelView.h"

class ChromePresentation;
class ManPagePanelView;
class ManPageService;

// The documentation page as a card of 400 by 300 points over the terminal pane's top-right
// corner (the pane places it): a compact ManPagePanelView on a glass panel with a corner radius
// of 16. It follows the service: present while a page shows in popover mode, with the service's
// page; its close button hides the page. It slides in from the trailing edge.
class ManPagePopoverView final : public GlassPanelView {
    Q_OBJECT
    // The page's command name, for accessibility and the window-state report.
    Q_PROPERTY(QString text READ text)

public:
    static constexpr int cardWidth = 400;
    static constexpr int cardHeight = 300;

    explicit ManPagePopoverView(ManPageService& service, QWidget* parent = nullptr);
    ~ManPagePopoverView() override;

    bool isPresented() const;
    ManPagePanelView* page() const { return m_page; }
    QString text() const;
    QSize sizeHint() const override { return {cardWidth, cardHeight}; }

private:
    void refresh();

    ManPageService& m_service;
    ManPagePanelView* m_page;
    ChromePresentation* m_presentation;
};
