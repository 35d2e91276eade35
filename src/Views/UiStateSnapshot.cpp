#include "Views/UiStateSnapshot.h"

#include "Platform/JsonFile.h"
#include "Platform/TerminalView/TerminalView.h"
#include "Views/Chrome/ChromeLabel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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
    if (const auto* terminal = qobject_cast<const TerminalView*>(&widget)) {
        // The rows on screen, as the user sees them (scrolled back or not).
        QStringList rows;
        for (int row = 0; row < terminal->rows(); ++row) {
            const TerminalLine* line = terminal->viewportLine(row);
            rows.append(line ? line->text(TerminalLine::Trailing::Trim) : QString());
        }
        return rows.join(QLatin1Char('\n'));
    }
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
            // Where it lies in the window, so a test can point at it.
            const QPoint origin = childWidget->mapTo(&window, QPoint(0, 0));
            QJsonObject entry{
                {QStringLiteral("x"), origin.x()},
                {QStringLiteral("y"), origin.y()},
                {QStringLiteral("width"), childWidget->width()},
                {QStringLiteral("height"), childWidget->height()},
                {QStringLiteral("id"), childWidget->objectName()},
                {QStringLiteral("class"), QString::fromLatin1(childWidget->metaObject()->className())},
                {QStringLiteral("text"), textOf(*childWidget)},
                {QStringLiteral("toolTip"), childWidget->toolTip()},
                {QStringLiteral("enabled"), childWidget->isEnabled()},
            };
            if (const auto* terminal = qobject_cast<const TerminalView*>(childWidget)) {
                // The size of a cell, so a test can point at a character on the screen.
                entry.insert(QStringLiteral("cellWidth"), terminal->cellSize().width());
                entry.insert(QStringLiteral("cellHeight"), terminal->cellSize().height());
                entry.insert(QStringLiteral("fontFamily"), QFontInfo(terminal->terminalFont()).family());
            }
            into.append(entry);
        }
        collect(window, *childWidget, into);
    }
}

} // namespace

QJsonObject capture(const QWidget& window)
{
    QJsonArray widgets;
    collect(window, window, widgets);
    // The other windows on screen (the settings window, a popover), with what they show.
    QJsonArray others;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible())
            continue;
        QJsonArray otherWidgets;
        collect(*other, *other, otherWidgets);
        others.append(QJsonObject{
            {QStringLiteral("id"), other->objectName()},
            {QStringLiteral("title"), other->windowTitle()},
            // What a window that is itself a label shows (a tool tip).
            {QStringLiteral("text"), textOf(*other)},
            {QStringLiteral("widgets"), otherWidgets},
        });
    }
    const auto describe = [](const QWidget* widget) {
        if (!widget)
            return QString();
        const QString name = widget->objectName();
        return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
    };
    // The items of an open menu, as it shows them ("-" for a divider), or of an open list.
    QJsonArray popupItems;
    const QWidget* popup = QApplication::activePopupWidget();
    if (const auto* menu = qobject_cast<const QMenu*>(popup)) {
        for (const QAction* action : menu->actions())
            popupItems.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    } else if (const auto* list = popup ? popup->findChild<const QAbstractItemView*>() : nullptr; list && list->model()) {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            popupItems.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
    }
    return QJsonObject{
        {QStringLiteral("title"), window.windowTitle()},
        {QStringLiteral("visible"), window.isVisible()},
        {QStringLiteral("fullScreen"), window.isFullScreen()},
        // Where typed keys go, and the menu that is open.
        {QStringLiteral("focus"), describe(QApplication::focusWidget())},
        {QStringLiteral("popup"), describe(QApplication::activePopupWidget())},
        {QStringLiteral("popupItems"), popupItems},
        {QStringLiteral("widgets"), widgets},
        {QStringLiteral("windows"), others},
    };
}

std::optional<QString> write(const QWidget& window, const QString& path)
{
    return JsonFile::write(path, capture(window), JsonFile::Style::PrettySorted, 0600);
}

} // namespace UiStateSnapshot
