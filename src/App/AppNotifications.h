#pragma once

// The names of the notifications that parts of the application post to each other through
// NotificationCenter::defaultCenter().
namespace AppNotifications {

// The Find… menu command: the terminal pane on screen opens its find bar.
inline constexpr char findInTerminal[] = "QuilloraFindInTerminal";

} // namespace AppNotifications
