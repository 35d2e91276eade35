#include "Views/Terminal/InlineDescriptionView.h"

#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"

#include <QHBoxLayout>

InlineDescriptionView::InlineDescriptionView(QWidget* parent)
    : GlassPanelView(Shape::capsule, 0, false, parent)
    , m_name(new ChromeLabel(ChromeFont::system(11, QFont::DemiBold, true), &ChromePalette::accent, 1, this))
    , m_dash(new ChromeLabel(ChromeFont::system(11), &ChromePalette::secondaryText, 1, this))
    , m_description(new ChromeLabel(ChromeFont::system(11), &ChromePalette::secondaryText, 1, this))
{
    setObjectName(QStringLiteral("inline-command-description"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 4, 9, 4);
    layout->setSpacing(6);
    m_dash->setText(QStringLiteral("—"));
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_dash->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_description->setElideMode(Qt::ElideRight);
    layout->addWidget(m_name);
    layout->addWidget(m_dash);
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
