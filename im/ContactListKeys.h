#pragma once

// Posted (no object) by the contacts tab after every full rebuild of its
// lists; the messages tab rebuilds its rows.
inline constexpr char IMReloadMsgList[] = "IMReloadMsgList";
