#pragma once

// Names the shell's notifications and user-defaults keys go by; each value is
// the name itself, so stored files and observers elsewhere keep matching.

// Notifications (default notification centre).
inline constexpr char KEY_FORCE_UNREAD_NUM[] = "KEY_FORCE_UNREAD_NUM";
inline constexpr char UPDATE_CONTACTS_COMPLETE[] = "UPDATE_CONTACTS_COMPLETE";
inline constexpr char UPDATE_CONTACTS_NEW_GROUP[] = "UPDATE_CONTACTS_NEW_GROUP";
inline constexpr char UPDATE_CONTACTS[] = "UPDATE_CONTACTS";
inline constexpr char GROUP_DISSOLVE_IDENTIFIER[] = "GROUP_DISSOLVE_IDENTIFIER";
inline constexpr char KEY_RELOGIN_ACCOUNT_USED[] = "KEY_RELOGIN_ACCOUNT_USED";
inline constexpr char loadtomyview[] = "loadtomyview";

// Both a notification and a user-defaults key.
inline constexpr char KEY_NEWS_LOCAL_NOTIFICATION[] = "KEY_NEWS_LOCAL_NOTIFICATION";

// User-defaults keys (texts).
inline constexpr char KEY_LAUNCH_FROM_PUSH[] = "KEY_LAUNCH_FROM_PUSH";
inline constexpr char KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING[] = "KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING";
inline constexpr char KEY_ALLOW_SOUND_MESSAGECOMING[] = "KEY_ALLOW_SOUND_MESSAGECOMING";
inline constexpr char KEY_PUSH_DEVICE_TOKEN[] = "KEY_PUSH_DEVICE_TOKEN";
inline constexpr char KEY_NEWS_LATEST_UPDATE_TIME[] = "KEY_NEWS_LATEST_UPDATE_TIME";
inline constexpr char KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME[] = "KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME";
inline constexpr char KEY_MYTASK_LASTEST_UPDATE_TIME[] = "KEY_MYTASK_LASTEST_UPDATE_TIME";
