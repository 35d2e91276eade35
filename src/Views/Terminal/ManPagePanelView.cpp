#include "Views/Terminal/ManPagePanelView.h"

#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeWidgets.h"

#include <QHBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

ManPagePanelView::ManPagePanelView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("man-page-panel"));
    setMinimumWidth(320);
    setMaximumWidth(520);
    m_name = new QLabel(this);
    m_description = new QLabel(this);
    m_usage = new QLabel(this);
    for (QLabel* label : {m_name, m_description, m_usage}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QFont nameFont = m_name->font();
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    m_name->setFont(nameFont);
    QFont usageFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_usage->setFont(usageFont);

    auto* close = new SymbolButton(ChromeSymbol::Name::xmark, this);
    close->setObjectName(QStringLiteral("man-page-close-button"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setSymbolSize(9);
    close->setSide(20);
    close->setCircleFill(ChromePalette::current().subtleFill());
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });

    auto* header = new QHBoxLayout;
    header->addWidget(m_name, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(header);
    layout->addWidget(m_description);
    layout->addWidget(m_usage);
    layout->addStretch(1);
}

ManPagePanelView::~ManPagePanelView() = default;

void ManPagePanelView::setManPage(const CommandDescription& description)
{
    m_name->setText(description.name);
    m_description->setText(description.description);
    m_usage->setText(description.usage.value_or(QString()));
    m_usage->setVisible(description.usage.has_value());
}
