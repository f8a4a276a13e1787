#pragma once

#include <QString>

// One row of the web-socket chat's detail table (IMChatDetail_2): a message
// the user sent ("send") or received, of a one-to-one chat (`group_id`
// empty) or a group chat. `content_type` is "txt", "picture" or "audio";
// `timestamp` is milliseconds since 1970 as text.
struct ChatDetailInfo {
    QString action;
    QString contact_id;
    QString contact_name;
    QString group_id;
    QString session_name;
    QString timestamp;
    QString content;
    QString msg_type;
    QString content_type;
    QString usertype;
    QString type;
    int unread = 1;
};
