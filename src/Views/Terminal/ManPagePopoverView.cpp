#include "Views/Terminal/ManPagePopoverView.h"

#include "Services/ManPageService.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePresentation.h"
#include "Views/Terminal/ManPagePanelView.h"

#include <QVBoxLayout>

ManPagePopoverView::ManPagePopoverView(ManPageService& service, QWidget* parent)
    : GlassPanelView(Shape::roundedRect, 16, false, parent)
    , m_service(service)
    , m_page(new ManPagePanelView(this, true))
    , m_presentation(new ChromePresentation(this, Qt::RightEdge, ChromeMotion::standard(), this))
{
    setObjectName(QStringLiteral("man-page-popover"));
    setFixedSize(cardWidth, cardHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    m_page->onDismiss = [this] { m_service.hide(); };
    hide();
    m_presentation->setPresented(false);
    for (auto signal : {&ManPageService::isShowingManPageChanged, &ManPageService::displayModeChanged,
                        &ManPageService::currentManPageChanged})
        connect(&m_service, signal, this, &ManPagePopoverView::refresh);
    refresh();
}

ManPagePopoverView::~ManPagePopoverView() = default;

bool ManPagePopoverView::isPresented() const
{
    return m_presentation->isPresented();
}

QString ManPagePopoverView::text() const
{
    return m_page->text();
}

void ManPagePopoverView::refresh()
{
    const bool presented = m_service.isShowingManPage() && m_service.displayMode() == ManPageDisplayMode::popover
        && m_service.currentManPage().has_value();
    if (presented)
        m_page->setManPage(*m_service.currentManPage());
    m_presentation->setPresented(presented);
}
