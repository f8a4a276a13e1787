#pragma once

// Names the chat-group screens share with the contacts tab, the chat screen
// and the conversation list; each value is the name itself.

// Posted (no object) after a group was created: the contacts tab reloads
// its groups.
inline constexpr char IMReloadGroupList[] = "IMReloadGroupList";

// User-defaults key: the server id of the group whose chat, information or
// member screen is on display, "NULL" once such a screen has gone.
inline constexpr char GROUP_DISSOLVE_ALERT_KEY[] = "GROUP_DISSOLVE_ALERT_KEY";
inline constexpr char kNoGroupOnDisplay[] = "NULL";
