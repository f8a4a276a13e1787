#pragma once

// Notifications between the recipient picker, its member lists and the
// compose screens.

// A group was opened; object: the ContactGroupList.
inline constexpr char SendContactNotification[] = "SendContactNotification";
// A member list was confirmed; object: [first picked name, picked ids,
// group id, picked names].
inline constexpr char ContactSelectFinish[] = "ContactSelectFinish";
// The picker finished; object: [display text, ids joined by ",", names of
// the picks each followed by ","].
inline constexpr char ShowContactNotification[] = "ShowContactNotification";
// Asks the picker to go back.
inline constexpr char CloseContactNotification[] = "CloseContactNotification";
