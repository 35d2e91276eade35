#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class QWidget;

// What a window shows, as JSON, for automated checks of a running copy (the
// "--write-ui-state" launch argument): its title, and every visible widget that carries an
// identifier (its object name, "sidebar-session-name", "session-exit-restart-button"...) with
// its class, text, tool tip and whether it is enabled, in the order of the widget tree; a
// terminal also gives the size of its cells and the font family it draws with. The items of an
// open menu or list come with it.
namespace UiStateSnapshot {

QJsonObject capture(const QWidget& window);

// Writes capture(window) to `path` (mode 0600); the error text when that failed.
std::optional<QString> write(const QWidget& window, const QString& path);

} // namespace UiStateSnapshot
