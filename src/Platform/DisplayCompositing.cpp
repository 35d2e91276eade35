/*
 * Answers from Qt's platform name on Wayland and asks the X server on xcb. That takes two round
 * trips, from selection name to atom and from atom to owner. A request without a reply gives an
 * absent value, not false, so callers can tell "unknown" from "not compositing".
 */
#include "Platform/DisplayCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The screen number of the X display name (":0.1" -> 1), 0 when it names none.
int screenNumberOfDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // Searched from the last colon, because a host name may contain dots: "my.host:0" gives screen
    // 0, "my.host:0.1" gives screen 1.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

std::optional<bool> x11Compositing()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumberOfDisplay());

    // only_if_exists: when no compositing manager ever claimed the selection, the atom does
    // not exist and there is nothing more to ask.
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData());
    // XCB replies are allocated with malloc and belong to the caller, hence std::free as the
    // deleter on each way out.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom)
        return std::nullopt;
    if (atom->atom == XCB_ATOM_NONE)
        return false;

    const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(connection, atom->atom);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
    if (!owner)
        return std::nullopt;
    return owner->owner != XCB_NONE;
}

} // namespace

namespace DisplayCompositing {

std::optional<bool> isCompositing()
{
    // Must come first, since x11Compositing() uses qGuiApp without a check.
    if (!qGuiApp)
        return std::nullopt;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QStringLiteral("wayland")))
        return true;
    if (platform == QStringLiteral("xcb"))
        return x11Compositing();
    return std::nullopt;
}

} // namespace DisplayCompositing
