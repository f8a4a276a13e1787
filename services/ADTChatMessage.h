#pragma once

#include <QImage>
#include <QString>

// One chat message as the chat side passes it around and the app's store
// keeps it (a row of messageTable).
//
// Chat types (m_chatType): 0 one-to-one, 1 group.
// Content types (m_contentType): 1 text, 2 voice, 3 picture or a notice card
// (a JSON body), 11 file; the chat lists show 1, 2, 3 and 6.
// States (m_messageStatus): 3 received and unread, 2 one's own message that
// came back through the messaging service, 1 sent or read, 0 being sent,
// -1 failed.
class ADTChatMessage {
public:
    // Chat types.
    static constexpr int kChatSingle = 0;
    static constexpr int kChatGroup = 1;
    // Content types.
    static constexpr int kContentText = 1;
    static constexpr int kContentVoice = 2;
    static constexpr int kContentPicture = 3;
    static constexpr int kContentFile = 11;
    // States.
    static constexpr int kStatusUnread = 3;
    static constexpr int kStatusOwnEcho = 2;
    static constexpr int kStatusDone = 1;
    static constexpr int kStatusSending = 0;
    static constexpr int kStatusFailed = -1;

    QString m_idInDB;        // the kit message id as decimal text; stored as a 64-bit integer
    qint64 m_storeRowId = 0; // the row's place in the store when read from it (0 otherwise); not stored
    QString m_strOppositeSideName;
    QString m_chatId; // the peer's id (one-to-one) or the group chat id
    QString m_strMessageBody;
    QString m_strShiftedMsg; // the body made ready for display; not stored
    QString m_strFileId;
    int m_isFromSelf = 0;
    int m_messageStatus = 0;
    QString m_strTime; // "yyyy-MM-dd HH:mm:ss", local time
    QString m_oppositeChaterId;
    int m_contentType = 0;
    int m_chatType = 0;
    QString m_strMediaPath;
    qint64 m_duration = 0;             // voice length in seconds
    int m_timeLabState = 0;            // 1 when the row shows the header of its time bucket
    QString m_strBelongToDuration;     // the time bucket key
    bool m_isInsertLastSection = true; // false for rows read back by the chat history
    bool m_isScrollToBottom = false;
    bool m_isSearched = false;
    qint64 m_unReadCount = 0;
    QString m_msgid; // the kit message id as decimal text
    QString m_strTimestamp;
    QString m_strIsNeedTop = QStringLiteral("0");
    QString attid;
    QImage m_image; // the picture to be sent; not stored

    // A copy of the message as the chat hands it on: every field of this
    // one, except that the time is the moment of copying and the scroll,
    // search and attachment marks start afresh.
    ADTChatMessage copy() const;

    // Whether a body counts as a notice card: it parses as a JSON object or
    // array.
    static bool isJsonBody(const QString& body);
};
