#pragma once

#include "platform/foundation/KeyedArchiver.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

// One chat message of the kit. Five kinds derive from it (text, voice, image,
// file, command); each packs itself as one MessagePack array, reads itself
// back from a received array, archives itself under fixed keys and copies
// itself.
class VYMessage : public plat::Coding {
public:
    enum Type : qint32 { Text = 0, Voice = 1, Image = 2, File = 3, Command = 4 };

    // Constructor tag for objects read back from an archive: no id is drawn.
    struct Unnumbered {};

    virtual ~VYMessage();

    qint32 mType = 0;
    qint32 chatType = 0; // 0 person to person, 1 group
    qint32 mDirect = 0;  // 1 built here for sending, 0 received
    qint32 mStatus = 0;  // 0 sending, 1 sent (and every received one), 2 failed
    QString fromid;
    QString toid;
    qint64 mTime = 0; // seconds since 1970 in the kit's standard time
    // The same time in milliseconds, as the payload carries it; 0 when only
    // the whole second is known (a message stored before it was kept, or
    // built with mTime alone). exactTime() answers it either way.
    qint64 mTimeMs = 0;
    // (An mTime set later alone wins: its second is the message's.)
    qint64 exactTime() const { return mTimeMs != 0 && mTimeMs / 1000 == mTime ? mTimeMs : mTime * 1000; }
    bool isUnread = false;
    quint64 msgID = 0; // local id, never sent

    // Appends elements 1 to 7 of the payload to `array` (which already holds
    // the version) and returns the packed bytes. Empty when the message
    // cannot be sent: a voice file or thumbnail that cannot be read, or a
    // picture or file without its uploaded address.
    QByteArray pickerToMutableArray(QVariantList& array) const;

    // Fills this message from a received array whose version was removed.
    // Answers false, changing nothing, when the array does not have the
    // kind's layout (too short, or an element of the wrong type).
    bool disPickerToMessage(const QVariantList& array);

    // Same sender, recipient, chat type, kind, exact time and body (the
    // packed payload): the same message, whatever its local id and state.
    bool hasSameContentAs(const VYMessage& other) const;
    // What only a copy of this message shares with it: its conversation,
    // sender, kind, exact time and a digest of its packed payload. Empty when
    // the message cannot be packed.
    QString copyKey() const;

    // The peer of a person-to-person chat, or the group; and the key of the
    // conversation in the store ("u" or "g" followed by conversationId()).
    QString conversationId() const;
    QString dbConversationId() const;

    // A new message of the same kind with every field, msgID included.
    virtual std::shared_ptr<VYMessage> copy() const = 0;

    // The keyed archive: the base keys ("mType", "chatType", "fromid",
    // "toid", "mTime", "mTimeMs", "mDirect", "mStatus", "isUnread", "msgID"), then the
    // kind's ("KEY_1", …). A missing key reads as 0, false or "".
    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

    // The next local id: the standard time shifted left by 16 bits, or one
    // above the last id when that is not larger. Safe from any thread.
    static quint64 createMsgID();
    // Makes every later id larger than `largest` (an id already stored).
    static void noteUsedMsgID(quint64 largest);

    // A received message's file (a voice recording, a picture's thumbnail)
    // stays in memory when the payload is read and is written under a name
    // of its own when the message is stored: false, with nothing named, when
    // it cannot be written now (a full disk), so the message is not kept
    // without it. Once written, it is not written again.
    virtual bool saveReceivedFiles() { return true; }
    // Removes what saveReceivedFiles wrote, for a received message that is
    // let go unstored (the broker sends it again); the bytes stay in memory.
    virtual void discardReceivedFiles() {}

    // A fresh message of the given kind (plain constructor), or null.
    static std::shared_ptr<VYMessage> messageForType(qint64 type);

    // Reads a received payload: parses it, checks the version and the kind,
    // and fills a new message marked received and sent (status 1). Anything
    // malformed is logged and gives null. Nothing is written to disk here
    // (see saveReceivedFiles).
    static std::shared_ptr<VYMessage> messageFromPayload(const QByteArray& payload);

protected:
    VYMessage(); // draws an id, isUnread true
    explicit VYMessage(Unnumbered) {}
    VYMessage(const VYMessage&) = default;
    VYMessage& operator=(const VYMessage&) = default;

    // The outgoing constructor's common part.
    void initWithChatType(qint32 chatType, const QString& toId);

    // Kind hooks: append the kind's elements after the base ones (answer
    // false to refuse packing), and read them from the whole received array
    // (answer false to refuse; a file's bytes are kept for saveReceivedFiles).
    virtual bool writeTypeFields(QVariantList& array) const;
    virtual bool readTypeFields(const QVariantList& array);

    template <typename Kind>
    static std::shared_ptr<VYMessage> copyOf(const Kind& message)
    {
        auto copy = std::make_shared<Kind>(); // draws an id, as a plain copy always has
        *copy = message;
        return copy;
    }
};

using VYMessagePtr = std::shared_ptr<VYMessage>;
