#pragma once

// The alerts of the two task notices (1002 "您有新任务", 1003 "任务完成"):
// both the routing of a pushed notice and the messages tab raise them, so
// they raise them here, each notice once: it is marked read before its
// alert shows, and a notice whose mark cannot be written is still raised
// only once in the app's run.
class TaskNoticeAlert {
public:
    static constexpr int kNewTask = 1002;
    static constexpr int kTaskFinished = 1003;

    // Raises the notice's alert (its mark's note under the title) when it is
    // unread; answers whether it did.
    static bool raiseIfUnread(int code);
};
