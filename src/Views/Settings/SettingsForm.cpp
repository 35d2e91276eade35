#include "Views/Settings/SettingsForm.h"

#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTint.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

QGroupBox* SettingsForm::section(const QString& title, QWidget* parent, QFormLayout** form)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QFormLayout(group);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    *form = layout;
    return group;
}

QLabel* SettingsForm::caption(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    ChromeTint::setColor(label, QPalette::WindowText, &ChromePalette::secondaryText);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}
