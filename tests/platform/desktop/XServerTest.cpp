// The X server the desktop tests run on keeps going as its clients come and
// go: at start the harness's check for the window manager is its first
// client, and it can leave before the window manager has connected.
#include "tests/support/AppTest.h"
#include "tests/support/XDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <xcb/xcb.h>

namespace {

// The descriptors `pid` holds open: one per client, with the server's own.
int openDescriptors(pid_t pid)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::string rootName(xcb_connection_t* connection)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, rootOf(connection), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
        nullptr);
    std::string name;
    if (reply)
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

} // namespace

// What a client left on the display is still there for the next one, after
// the last client left and the server took note of it: a server that starts
// over then drops what connects meanwhile (the window manager, at start).
TEST(XServerTest, TheServerGoesOnWhenItsLastClientLeaves)
{
    pid_t server = -1;
    const std::string display = testsupport::startXServer(&server);
    ASSERT_FALSE(display.empty());
    const int withoutClients = openDescriptors(server);

    xcb_connection_t* first = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(first));
    const char name[] = "left by the first client";
    xcb_change_property(first, XCB_PROP_MODE_REPLACE, rootOf(first), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    EXPECT_EQ(rootName(first), name);
    xcb_disconnect(first);
    // The server closed the client's connection: whatever it does when its
    // last client leaves, it did before it takes the next.
    EXPECT_TRUE(testsupport::waitUntil([&] { return openDescriptors(server) <= withoutClients; }));

    xcb_connection_t* next = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(next));
    EXPECT_EQ(rootName(next), name);
    xcb_disconnect(next);
    testsupport::stopServer(server);
}
