#include "Views/UiStateSnapshot.h"

#include "Platform/JsonFile.h"
#include "Views/Chrome/ChromeLabel.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace UiStateSnapshot {
namespace {

QString textOf(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* chromeLabel = qobject_cast<const ChromeLabel*>(&widget))
        return chromeLabel->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->text();
    const QVariant text = widget.property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

void collect(const QWidget& window, const QWidget& widget, QJsonArray& into)
{
    for (const QObject* child : widget.children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (!childWidget || !childWidget->isVisible() || childWidget->isWindow())
            continue;
        if (!childWidget->objectName().isEmpty()) {
            into.append(QJsonObject{
                {QStringLiteral("id"), childWidget->objectName()},
                {QStringLiteral("class"), QString::fromLatin1(childWidget->metaObject()->className())},
                {QStringLiteral("text"), textOf(*childWidget)},
                {QStringLiteral("toolTip"), childWidget->toolTip()},
                {QStringLiteral("enabled"), childWidget->isEnabled()},
                // Where it is in the window, for end-to-end tests that click it.
                {QStringLiteral("rect"), QJsonArray{childWidget->mapTo(&window, QPoint(0, 0)).x(),
                                                    childWidget->mapTo(&window, QPoint(0, 0)).y(),
                                                    childWidget->width(), childWidget->height()}},
            });
        }
        collect(window, *childWidget, into);
    }
}

} // namespace

QJsonObject capture(const QWidget& window)
{
    QJsonArray widgets;
    collect(window, window, widgets);
    return QJsonObject{
        {QStringLiteral("title"), window.windowTitle()},
        {QStringLiteral("visible"), window.isVisible()},
        {QStringLiteral("widgets"), widgets},
    };
}

std::optional<QString> write(const QWidget& window, const QString& path)
{
    return JsonFile::write(path, capture(window), JsonFile::Style::PrettySorted, 0600);
}

} // namespace UiStateSnapshot
