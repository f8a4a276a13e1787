/*
 * Holds the fields common to the message types and moves them between three forms: the object, the
 * MessagePack array sent to peers, and the keyed record. For a received payload,
 * messageFromPayload checks the version and type, creates the matching class and lets
 * disPickerToMessage check and store the rest; pickerToMutableArray goes the other way.
 * writeTypeFields and readTypeFields are the steps for type-specific elements. Ids are local: they
 * come from one process-wide atomic counter and are not part of the common elements sent.
 */
#include "imkit/messages/VYMessage.h"

#include "imkit/VYImKit.h"
#include "imkit/messages/MessagePackParser.h"
#include "imkit/messages/MessagePackWriter.h"
#include "imkit/messages/PayloadFields.h"
#include "imkit/messages/VYMessageCMD.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/util/VYKitLog.h"
#include "platform/foundation/AppFolders.h"

#include <QCryptographicHash>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Ids are unique within the home's store (which notes the ones it holds
// when it opens): in a new home they restart from the clock, as at a launch.
std::atomic<quint64>& lastMsgID()
{
    // The static initializer runs once, so the callback is registered once. The counter is never
    // deleted, which keeps the pointer held by the callback valid. Storing 0 lets the next
    // clock-based candidate win in createMsgID.
    static std::atomic<quint64>* last = [] {
        auto* made = new std::atomic<quint64>{0};
        plat::AppFolders::whenHomeMoves([made] { made->store(0); });
        return made;
    }();
    return *last;
}

// Element positions in a received array once the version is removed.
enum Element { KindAt = 0, ChatTypeAt = 1, FromAt = 2, ToAt = 3, TextAt = 4, TimeAt = 5, FieldsAt = 6 };

// The milliseconds of a received time, consistent with its whole second
// (the truncated value): a peer that sends whole seconds gives second * 1000.
qint64 exactMilliseconds(const QVariant& element, qint64 second)
{
    // An integer element has no fraction to recover.
    if (element.typeId() != QMetaType::Double)
        return second * 1000;
    const double value = element.toDouble();
    const qint64 ms = std::llround(value * 1000.0);
    // Rounding can reach the next second: 9.9997 has the whole second 9 but rounds to 10000 ms, so
    // 9999 is returned below. A plain 9.25 passes here as 9250.
    if (ms / 1000 == second)
        return ms;
    return second * 1000 + (second < 0 ? -999 : 999); // rounded across the second
}

} // namespace

// Each message made here draws an id, even one whose payload is then refused or whose id
// initWithCoder replaces, so gaps between ids are normal.
VYMessage::VYMessage() : isUnread(true), msgID(createMsgID()) {}

VYMessage::~VYMessage() = default;

// Prepares an outgoing message. fromid is not set here. mTime is derived from mTimeMs so that the
// two agree on the second, the relation that initWithCoder tests.
void VYMessage::initWithChatType(qint32 type, const QString& toId)
{
    chatType = type;
    toid = toId;
    mDirect = 1;
    mTimeMs = VYImKitInstance()->nextSendingTime();
    mTime = mTimeMs / 1000;
    isUnread = false;
}

quint64 VYMessage::createMsgID()
{
    const qint32 now = VYImKitInstance()->getStandardTime();
    // The second fills the upper bits: at second 1000 the candidate is 65536000, and another call
    // in that second gets 65536001. After a burst of more than 65536 ids, or with the clock set
    // back, the last id is the larger one and counting simply goes on from it.
    const quint64 candidate = static_cast<quint64>(static_cast<qint64>(now)) << 16;
    std::atomic<quint64>& last = lastMsgID();
    quint64 current = last.load();
    quint64 next = 0;
    // A failed exchange reloads `current`, so `next` is worked out again from the value another
    // thread stored, and two threads cannot take the same id.
    do {
        next = candidate > current ? candidate : current + 1;
    } while (!last.compare_exchange_weak(current, next));
    VYKitLog(QStringLiteral("messageId:%1").arg(static_cast<qint64>(next)));
    return next;
}

// Raises the counter to an id already in use, so that later ids lie above it. A smaller value
// changes nothing, and the empty loop body suffices because a failed exchange refreshes `current`.
void VYMessage::noteUsedMsgID(quint64 largest)
{
    std::atomic<quint64>& last = lastMsgID();
    quint64 current = last.load();
    while (largest > current && !last.compare_exchange_weak(current, largest)) {
    }
}

// In a person-to-person chat the conversation is named after the other side: the receiver of an
// outgoing message, the sender of a received one. A group message belongs to the group in toid in
// both directions.
QString VYMessage::conversationId() const
{
    if (chatType == 0)
        return mDirect == 1 ? toid : fromid;
    return toid;
}

// The prefix keeps a user and a group with the same id apart: "u42" and "g42".
QString VYMessage::dbConversationId() const
{
    return (chatType == 1 ? QStringLiteral("g") : QStringLiteral("u")) + conversationId();
}

// Appends to what the caller put in the array, so copyKey can lead with a version element while
// hasSameContentAs starts empty. The order of the appends must match the Element positions that
// disPickerToMessage reads. An empty result means that the message cannot be packed.
QByteArray VYMessage::pickerToMutableArray(QVariantList& array) const
{
    array.append(mType);
    array.append(chatType);
    array.append(fromid.toUtf8());
    array.append(toid.toUtf8());
    // Holds the place even when there is no text, so that the time keeps its position after it.
    array.append(QByteArray()); // text slot
    // Milliseconds as the fraction: a reader that keeps whole seconds
    // truncates them away and still reads the same second.
    array.append(static_cast<double>(exactTime()) / 1000.0);
    if (!writeTypeFields(array)) {
        VYKitLog(QStringLiteral("message %1 of type %2 cannot be packed").arg(msgID).arg(mType));
        return {};
    }
    return MessagePackWriter::pack(array);
}

// The cheap field comparisons come first and spare most of the packing; the packed bytes then
// cover the type-specific fields. A message that cannot be packed equals nothing, itself included.
bool VYMessage::hasSameContentAs(const VYMessage& other) const
{
    if (mType != other.mType || chatType != other.chatType || exactTime() != other.exactTime() || fromid != other.fromid
        || toid != other.toid)
        return false;
    QVariantList mine;
    QVariantList theirs;
    const QByteArray packed = pickerToMutableArray(mine);
    return !packed.isEmpty() && packed == other.pickerToMutableArray(theirs);
}

// Builds a key from the content and not from msgID, which differs between copies of one message.
// The digest covers the packed bytes, so two messages from one sender at the same millisecond
// still differ if their packed fields do.
QString VYMessage::copyKey() const
{
    QVariantList array{1};
    const QByteArray packed = pickerToMutableArray(array);
    if (packed.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(packed, QCryptographicHash::Sha1).toHex();
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(dbConversationId(), fromid)
        .arg(mType)
        .arg(exactTime())
        .arg(QString::fromLatin1(digest));
}

// The base version adds nothing and accepts. A false result makes pickerToMutableArray return no
// bytes.
bool VYMessage::writeTypeFields(QVariantList&) const
{
    return true;
}

// Expects the array without its version element; with it, each position would be off by one. All
// checks run before the common members are written, so a refusal leaves those as they were.
// Elements beyond the common six are left to readTypeFields.
bool VYMessage::disPickerToMessage(const QVariantList& array)
{
    using namespace PayloadFields;
    if (array.size() < FieldsAt) {
        VYKitLog(QStringLiteral("Got bad message: %1 elements").arg(array.size()));
        return false;
    }
    const auto kind = integer(array[KindAt]);
    const auto chat = integer(array[ChatTypeAt]);
    const auto time = integer(array[TimeAt]);
    if (!kind || !chat || !isRaw(array[FromAt]) || !isRaw(array[ToAt])) {
        VYKitLog(QStringLiteral("Got bad message: wrong element types %1").arg(describe(array)));
        return false;
    }
    // The time travels as a float64 of whole seconds and is kept as a 32-bit
    // value; a time outside that range is no time at all.
    if (!time || *time < std::numeric_limits<qint32>::min() || *time > std::numeric_limits<qint32>::max()) {
        VYKitLog(QStringLiteral("Got bad message: time %1").arg(describe(array[TimeAt])));
        return false;
    }
    // A chat is person to person (0) or a group (1); any other kind would be
    // filed under a conversation that is none. The sender names the
    // conversation of a person-to-person message: without one (or with one
    // that is not UTF-8, read as empty) it belongs nowhere.
    if (*chat != 0 && *chat != 1) {
        VYKitLog(QStringLiteral("Got bad message: chat type %1").arg(*chat));
        return false;
    }
    if (text(array[FromAt]).isEmpty()) {
        VYKitLog(QStringLiteral("Got bad message: no valid sender"));
        return false;
    }
    // Runs before the assignments below, so the type's reader must take common values from the
    // array: chatType, fromid and mTime do not yet hold this message's values.
    if (!readTypeFields(array)) {
        VYKitLog(QStringLiteral("Got bad message: fields of type %1 %2").arg(*kind).arg(describe(array)));
        return false;
    }
    mType = static_cast<qint32>(*kind);
    chatType = static_cast<qint32>(*chat);
    fromid = text(array[FromAt]);
    // May be empty: the checks above require a raw here but not valid or non-empty text.
    toid = text(array[ToAt]);
    mTime = static_cast<qint32>(*time);
    mTimeMs = exactMilliseconds(array[TimeAt], mTime);
    // Marks the message as received, which makes conversationId choose the sender in a
    // person-to-person chat.
    mDirect = 0;
    mStatus = 1;
    return true;
}

bool VYMessage::readTypeFields(const QVariantList&)
{
    return true;
}

// Takes the full 64-bit number, so a received type is not first cut to 32 bits and mistaken for a
// known one. An unknown type gives null, which callers must check.
std::shared_ptr<VYMessage> VYMessage::messageForType(qint64 type)
{
    switch (type) {
    case Text:
        return std::make_shared<VYMessageText>();
    case Voice:
        return std::make_shared<VYMessageVoice>();
    case Image:
        return std::make_shared<VYMessageFileImage>();
    case File:
        return std::make_shared<VYMessageFileNormal>();
    case Command:
        return std::make_shared<VYMessageCMD>();
    default:
        return nullptr;
    }
}

std::shared_ptr<VYMessage> VYMessage::messageFromPayload(const QByteArray& payload)
{
    using namespace PayloadFields;
    const QVariant parsed = MessagePackParser::parseData(payload);
    VYKitLog(QStringLiteral("MQTT msg: %1 bytes").arg(payload.size()));
    if (!isArray(parsed)) {
        VYKitLog(QStringLiteral("Got bad message!"));
        return nullptr;
    }
    QVariantList array = parsed.toList();
    auto refuse = [](int code, const char* index, const QVariant& element) {
        VYKitLog(QStringLiteral("Got bad message %1").arg(code));
        VYKitLog(QStringLiteral("%1, Need %2, Got %3")
                     .arg(QLatin1String(index), QStringLiteral("number"),
                          QLatin1String(element.isValid() ? element.typeName() : "nothing")));
    };
    // value() gives an invalid QVariant when the array is too short, so a missing element is
    // refused as not a number and logged as "nothing".
    const QVariant kindElement = array.value(1);
    if (!isNumber(kindElement)) {
        refuse(114, "1", kindElement);
        return nullptr;
    }
    const QVariant versionElement = array.value(0);
    if (!isNumber(versionElement)) {
        refuse(115, "0", versionElement);
        return nullptr;
    }
    // Still needs a check after isNumber: a NaN or infinite float is a number but has no integer
    // value.
    const auto version = integer(versionElement);
    if (!version || *version > 2) {
        VYKitLog(QStringLiteral("Version %1 bigger than %2!").arg(describe(versionElement)).arg(1));
        return nullptr;
    }
    const auto kind = integer(kindElement);
    std::shared_ptr<VYMessage> message = kind ? messageForType(*kind) : nullptr;
    if (!message) {
        VYKitLog(QStringLiteral("Got bad message: unknown type %1").arg(describe(kindElement)));
        return nullptr;
    }
    // Shifts the elements to the positions that disPickerToMessage uses: the type moves from 1 to
    // 0.
    array.removeFirst();
    if (!message->disPickerToMessage(array))
        return nullptr;
    message->mStatus = 1;
    VYKitLog(QStringLiteral("received message %1: type %2, chat type %3, from %4, time %5")
                 .arg(message->msgID)
                 .arg(message->mType)
                 .arg(message->chatType)
                 .arg(message->fromid)
                 .arg(message->exactTime()));
    return message;
}

// The key names must stay equal to those in initWithCoder, or stored messages lose the field.
// msgID goes through a signed 64-bit value and is cast back on reading, which preserves its bits.
void VYMessage::encodeWithCoder(plat::KeyedCoder& coder) const
{
    coder.encodeInt64(mType, QStringLiteral("mType"));
    coder.encodeInt64(chatType, QStringLiteral("chatType"));
    coder.encodeObject(fromid, QStringLiteral("fromid"));
    coder.encodeObject(toid, QStringLiteral("toid"));
    coder.encodeInt64(mTime, QStringLiteral("mTime"));
    coder.encodeInt64(mTimeMs, QStringLiteral("mTimeMs"));
    coder.encodeInt64(mDirect, QStringLiteral("mDirect"));
    coder.encodeInt64(mStatus, QStringLiteral("mStatus"));
    coder.encodeBool(isUnread, QStringLiteral("isUnread"));
    coder.encodeInt64(static_cast<qint64>(msgID), QStringLiteral("msgID"));
}

// Replaces the id drawn by the constructor with the stored one but does not raise the shared
// counter; that is the job of noteUsedMsgID.
void VYMessage::initWithCoder(const plat::KeyedCoder& coder)
{
    mType = coder.decodeIntForKey(QStringLiteral("mType"));
    chatType = coder.decodeIntForKey(QStringLiteral("chatType"));
    fromid = coder.decodeStringForKey(QStringLiteral("fromid"));
    toid = coder.decodeStringForKey(QStringLiteral("toid"));
    mTime = coder.decodeInt64ForKey(QStringLiteral("mTime"));
    mTimeMs = coder.decodeInt64ForKey(QStringLiteral("mTimeMs"));
    // With mTime 1700000000, an mTimeMs of 1700000000250 is kept and 1700000001250 is dropped.
    if (mTimeMs / 1000 != mTime)
        mTimeMs = 0; // not this message's time: the whole second holds
    mDirect = coder.decodeIntForKey(QStringLiteral("mDirect"));
    mStatus = coder.decodeIntForKey(QStringLiteral("mStatus"));
    isUnread = coder.decodeBoolForKey(QStringLiteral("isUnread"));
    msgID = static_cast<quint64>(coder.decodeInt64ForKey(QStringLiteral("msgID")));
}
