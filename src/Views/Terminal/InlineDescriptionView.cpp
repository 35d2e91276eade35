#include "Views/Terminal/InlineDescriptionView.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"

#include <QHBoxLayout>

InlineDescriptionView::InlineDescriptionView(QWidget* parent)
    : GlassPanelView(Shape::roundedRect, 8, false, parent)
    , m_name(new ChromeLabel(ChromeFont::system(12, QFont::DemiBold, true), &ChromePalette::primaryText, 1, this))
    , m_description(new ChromeLabel(ChromeFont::system(12), &ChromePalette::secondaryText, 1, this))
{
    setObjectName(QStringLiteral("inline-command-description"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(8);
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_name);
    layout->addWidget(m_description, 1);
}

InlineDescriptionView::~InlineDescriptionView() = default;

void InlineDescriptionView::setDescription(const QString& commandName, const QString& description)
{
    m_name->setText(commandName);
    m_description->setText(description);
    setAccessibleName(commandName + QStringLiteral(": ") + description);
}

QString InlineDescriptionView::commandName() const
{
    return m_name->text();
}

QString InlineDescriptionView::text() const
{
    return ChromeLabel::displayedText(commandName()) + QStringLiteral(" — ") + ChromeLabel::displayedText(descriptionText());
}

QString InlineDescriptionView::descriptionText() const
{
    return m_description->text();
}
