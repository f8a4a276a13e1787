#pragma once

#include "services/ADTChatMessage.h"

#include "platform/ui/ViewController.h"

// Stand-in of the chat screen until the chat screens are built: an empty
// screen titled with the partner's or group's name that keeps the row it
// was opened on and closes the way it was opened.
class ChatMainViewController : public plat::ViewController {
    Q_OBJECT
public:
    // The conversation's row: its chat id (a person's user id or a group
    // chat id), chat type and partner or group name.
    explicit ChatMainViewController(const ADTChatMessage& msg);

    ADTChatMessage msg() const { return msg_; }

    // Dismisses the screen when presented, else goes back one screen.
    void backAction();

private:
    ADTChatMessage msg_;
};
