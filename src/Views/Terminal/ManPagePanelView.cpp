#include "Views/Terminal/ManPagePanelView.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/Terminal/ManPageSectionListView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

ManPagePanelView::ManPagePanelView(QWidget* parent, bool compact)
    : QWidget(parent)
    , m_compact(compact)
    , m_name(new QLabel(this))
    , m_sections(new ManPageSectionListView(compact, this))
{
    setObjectName(compact ? QStringLiteral("man-page-card-content") : QStringLiteral("man-page-panel"));
    if (!compact) {
        setMinimumWidth(minimumPanelWidth);
        setMaximumWidth(maximumPanelWidth);
    }
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("man-page-name"));
    ChromeTint::setColor(m_name, QPalette::WindowText, &ChromePalette::accent);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    const int symbolSize = compact ? 14 : 18;
    auto* close = new SymbolButton(ChromeSymbol::Name::xmark, this);
    close->setObjectName(QStringLiteral("man-page-close-button"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setSymbolSize(symbolSize / 2.0);
    close->setSide(symbolSize);
    close->setSymbolColor(&ChromePalette::secondaryText);
    close->setCircleFill(&ChromePalette::subtleFill);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_name, 1);
    header->addWidget(close, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    const int padding = compact ? 16 : 20;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(compact ? 12 : 16);
    layout->addLayout(header);
    layout->addWidget(m_sections, 1);
    fitName();
}

ManPagePanelView::~ManPagePanelView() = default;

QSize ManPagePanelView::sizeHint() const
{
    return {idealPanelWidth, 300};
}

QString ManPagePanelView::text() const
{
    return ChromeLabel::displayedText(m_page.name);
}

void ManPagePanelView::setManPage(const CommandDescription& description)
{
    m_page = description;
    m_name->setText(ChromeLabel::displayedText(description.name));
    m_name->setToolTip(m_name->text());
    m_sections->setManPage(description);
    fitName();
}

void ManPagePanelView::fitName()
{
    // The name shrinks down to 0.7 of its size to fit, then is cut at its end.
    const double size = m_compact ? 14 : 18;
    const QString name = ChromeLabel::displayedText(m_page.name);
    const double available = std::max(1, m_name->width());
    double points = size;
    QFont font = ChromeFont::system(points, QFont::DemiBold, true);
    while (points > size * 0.7 && QFontMetricsF(font).horizontalAdvance(name) > available) {
        points = std::max(size * 0.7, points - 0.5);
        font = ChromeFont::system(points, QFont::DemiBold, true);
    }
    m_name->setFont(font);
    m_name->setText(QFontMetricsF(font).elidedText(name, Qt::ElideRight, available));
}

void ManPagePanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page shown anew starts at its description.
    if (!event->spontaneous())
        m_sections->resetSelection();
}

void ManPagePanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitName();
}
