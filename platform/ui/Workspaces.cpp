/*
 * Asks the X11 window manager to bring a window to the workspace in use, through libxcb functions
 * looked up at run time. Xcb::get() resolves them once; moveToCurrent() then compares the current
 * workspace, kept on the root window, with the window's own and sends a client message only when
 * they differ. Each atom or property lookup waits for the X server's reply, so a call costs
 * several round trips. Without X11, libxcb or workspace support it returns before asking for a
 * move.
 */
#include "platform/ui/Workspaces.h"

#include "platform/ui/UiLog.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace plat {

namespace {

// libxcb's calls, taken from the copy Qt's X11 platform plugin loaded: the
// app links no X11 library of its own, and off X11 there is nothing to ask.
struct Xcb {
    // decltype takes only the type from the header and does not refer to the function itself, so
    // no link to libxcb arises.
    decltype(&::xcb_get_setup) getSetup = nullptr;
    decltype(&::xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype(&::xcb_intern_atom) internAtom = nullptr;
    decltype(&::xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&::xcb_get_property) getProperty = nullptr;
    decltype(&::xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&::xcb_get_property_value) propertyValue = nullptr;
    decltype(&::xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype(&::xcb_send_event) sendEvent = nullptr;
    decltype(&::xcb_flush) flush = nullptr;

    static const Xcb* get()
    {
        static const std::optional<Xcb> loaded = []() -> std::optional<Xcb> {
            // QLibrary's destructor does not unload the library, so the pointers resolved here
            // stay valid after this local object is gone.
            QLibrary library(QStringLiteral("xcb"), 1);
            if (!library.load())
                return std::nullopt;
            Xcb x;
            x.getSetup = reinterpret_cast<decltype(getSetup)>(library.resolve("xcb_get_setup"));
            x.rootsIterator = reinterpret_cast<decltype(rootsIterator)>(library.resolve("xcb_setup_roots_iterator"));
            x.internAtom = reinterpret_cast<decltype(internAtom)>(library.resolve("xcb_intern_atom"));
            x.internAtomReply = reinterpret_cast<decltype(internAtomReply)>(library.resolve("xcb_intern_atom_reply"));
            x.getProperty = reinterpret_cast<decltype(getProperty)>(library.resolve("xcb_get_property"));
            x.getPropertyReply =
                reinterpret_cast<decltype(getPropertyReply)>(library.resolve("xcb_get_property_reply"));
            x.propertyValue = reinterpret_cast<decltype(propertyValue)>(library.resolve("xcb_get_property_value"));
            x.propertyValueLength =
                reinterpret_cast<decltype(propertyValueLength)>(library.resolve("xcb_get_property_value_length"));
            x.sendEvent = reinterpret_cast<decltype(sendEvent)>(library.resolve("xcb_send_event"));
            x.flush = reinterpret_cast<decltype(flush)>(library.resolve("xcb_flush"));
            // All or nothing: a caller that gets an Xcb may call each pointer without testing it.
            if (!x.getSetup || !x.rootsIterator || !x.internAtom || !x.internAtomReply || !x.getProperty
                || !x.getPropertyReply || !x.propertyValue || !x.propertyValueLength || !x.sendEvent || !x.flush)
                return std::nullopt;
            return x;
        }();
        return loaded ? &*loaded : nullptr;
    }

    xcb_atom_t atom(xcb_connection_t* c, const char* name) const
    {
        // The 1 means "only if it exists": a name the server does not know gives XCB_ATOM_NONE and
        // is not created. A failed request gives the same.
        xcb_intern_atom_reply_t* reply = internAtomReply(c, internAtom(c, 1, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // A property of 32-bit items (CARDINAL or ATOM), empty when unset.
    QList<quint32> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        QList<quint32> values;
        // The length counts 32-bit units, so at most 1024 items are read; the first 0 tells the
        // server not to delete the property.
        xcb_get_property_reply_t* reply = getPropertyReply(c, getProperty(c, 0, window, name, type, 0, 1024), nullptr);
        if (reply && reply->format == 32) {
            const auto* items = static_cast<const quint32*>(propertyValue(reply));
            // The length comes in bytes: 12 bytes are 3 items.
            const int count = propertyValueLength(reply) / 4;
            for (int i = 0; i < count; ++i)
                values << items[i];
        }
        std::free(reply);
        return values;
    }
};

} // namespace

void Workspaces::moveToCurrent(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return;
    const Xcb* x = Xcb::get();
    if (!x) {
        qCInfo(lcUi) << "libxcb cannot be reached; the window stays on its workspace";
        return;
    }
    xcb_connection_t* c = x11->connection();
    // The first screen's root: Qt's X11 windows share one X screen.
    const xcb_window_t root = x->rootsIterator(x->getSetup(c)).data->root;
    const xcb_atom_t wmDesktop = x->atom(c, "_NET_WM_DESKTOP");
    const QList<quint32> supported = x->property(c, root, x->atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (wmDesktop == XCB_ATOM_NONE || !supported.contains(wmDesktop))
        return; // a window manager without workspaces, or none
    const QList<quint32> current = x->property(c, root, x->atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const auto id = xcb_window_t(window->winId());
    const QList<quint32> own = x->property(c, id, wmDesktop, XCB_ATOM_CARDINAL);
    constexpr quint32 kEveryWorkspace = 0xFFFFFFFF;
    // With workspace 2 in use, a move is requested for a window on 0, but not for one on 2 or on
    // every workspace. A window with no workspace set gets the request too.
    if (current.isEmpty() || (!own.isEmpty() && (own.first() == current.first() || own.first() == kEveryWorkspace)))
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = wmDesktop;
    event.data.data32[0] = current.first();
    event.data.data32[1] = 2; // on the user's own request (a click), as a pager sends it
    // The message goes to the root window, with the event masks a window manager listens on there;
    // event.window names the window to move. libxcb copies 32 bytes from the pointer, the size of
    // this struct.
    x->sendEvent(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
    // libxcb buffers its requests; without the flush this one could wait until something else is
    // sent.
    x->flush(c);
}

} // namespace plat
