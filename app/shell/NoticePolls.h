#pragma once

// The three polls of each activation: the newest pushed news item, class
// dynamics item and task. When an item is newer than the date stored for
// its kind, its notice mark is replaced, KEY_FORCE_UNREAD_NUM is posted and
// its date is stored. Failures only log. Main thread only.
class NoticePolls {
public:
    // Sends the three requests (news, class dynamics, tasks) without waiting
    // for any reply.
    static void run();
};
