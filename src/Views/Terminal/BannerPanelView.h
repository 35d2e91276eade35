#pragma once

#include "Views/Chrome/ChromeSymbolView.h"
#include "Views/Chrome/GlassPanelView.h"

class ChromeLabel;
class ChromePresentation;
class QAbstractButton;
class QHBoxLayout;

// The look shared by the banners at the bottom of the terminal (session exit, reconnect,
// unresponsive server): a symbol in the title-3 size, a title of at most two lines in the
// callout font over a secondary caption line, and buttons at their own size on the trailing
// side, on an interactive glass panel (corner radius 14) at most 620 points wide. The text
// column takes the free width.
//
// It enters and leaves with a move from the bottom edge and a fade (presentation()); a
// layout that places it follows shownChanged().
class BannerPanelView : public GlassPanelView {
    Q_OBJECT

public:
    static constexpr int maximumBannerWidth = 620;

    BannerPanelView(ChromeSymbol::Name symbol, ChromeSymbolView::ColorRole symbolColor, QWidget* parent = nullptr);
    ~BannerPanelView() override;

    ChromeSymbolView* symbol() const { return m_symbol; }
    ChromeLabel* titleLabel() const { return m_title; }
    ChromeLabel* detailLabel() const { return m_detail; }
    ChromePresentation* presentation() const { return m_presentation; }

    // Appends a button after the text column (and the buttons before it).
    void addButton(QAbstractButton* button);

    // Presented (it may still be on its way out).
    bool isPresented() const;
    void setPresented(bool presented);

Q_SIGNALS:
    // Shown or hidden: its place in a layout changed.
    void shownChanged(bool shown);

private:
    QHBoxLayout* m_layout;
    ChromeSymbolView* m_symbol;
    ChromeLabel* m_title;
    ChromeLabel* m_detail;
    ChromePresentation* m_presentation;
};
