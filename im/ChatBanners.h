#pragma once

#include "services/ADTChatMessage.h"

// Chat messages received while the user is away from the window (minimised,
// behind another window): each chat has one desktop banner, titled with the
// chat's name and saying the newest message as the conversation list does
// ("[图片]", "[语音]", a group member's name before the text); a newer
// message of the chat takes its place. The window asks for the user's
// attention, and a click on the banner brings it forward with that chat
// open. Messages the user sent herself (from another device) raise nothing.
class ChatBanners {
public:
    // A received message, already stored. Main thread.
    static void messageArrived(const ADTChatMessage& row);
    // Opens the chat of `row` over the screen in front, unless that chat is
    // the screen in front already.
    static void openChat(const ADTChatMessage& row);
};
