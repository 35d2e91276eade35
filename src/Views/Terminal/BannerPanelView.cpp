#include "Views/Terminal/BannerPanelView.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePresentation.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

BannerPanelView::BannerPanelView(ChromeSymbol::Name symbol, ChromeSymbolView::ColorRole symbolColor, QWidget* parent)
    : GlassPanelView(Shape::roundedRect, 14, true, parent)
    , m_layout(new QHBoxLayout(this))
    , m_symbol(new ChromeSymbolView(symbol, symbolColor, ChromeFont::style(ChromeFont::TextStyle::title3).pixelSize() + 5, this))
    , m_title(new ChromeLabel(ChromeFont::style(ChromeFont::TextStyle::callout, QFont::Medium), &ChromePalette::primaryText, 2, this))
    , m_detail(new ChromeLabel(ChromeFont::style(ChromeFont::TextStyle::caption), &ChromePalette::secondaryText, 2, this))
    , m_presentation(new ChromePresentation(this, Qt::BottomEdge, ChromeMotion::standard(), this))
{
    // Nothing to say until a subclass presents it.
    hide();
    setMaximumWidth(maximumBannerWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_layout->setContentsMargins(14, 10, 14, 10);
    m_layout->setSpacing(12);
    m_layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout();
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(1);
    for (ChromeLabel* label : {m_title, m_detail}) {
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Preferred);
        expanding.setHeightForWidth(true);
        label->setSizePolicy(expanding);
        text->addWidget(label);
    }
    m_layout->addLayout(text, 1);
    connect(m_presentation, &ChromePresentation::shownChanged, this, &BannerPanelView::shownChanged);
}

BannerPanelView::~BannerPanelView() = default;

void BannerPanelView::addButton(QAbstractButton* button)
{
    button->setParent(this);
    m_layout->addWidget(button, 0, Qt::AlignVCenter);
}

bool BannerPanelView::isPresented() const
{
    return m_presentation->isPresented();
}

void BannerPanelView::setPresented(bool presented)
{
    m_presentation->setPresented(presented);
}
