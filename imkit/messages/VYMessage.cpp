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

#include <atomic>
#include <limits>

namespace {

std::atomic<quint64>& lastMsgID()
{
    static std::atomic<quint64> last{0};
    return last;
}

// Element positions in a received array once the version is removed.
enum Element { KindAt = 0, ChatTypeAt = 1, FromAt = 2, ToAt = 3, TextAt = 4, TimeAt = 5, FieldsAt = 6 };

} // namespace

VYMessage::VYMessage() : isUnread(true), msgID(createMsgID()) {}

VYMessage::~VYMessage() = default;

void VYMessage::initWithChatType(qint32 type, const QString& toId)
{
    chatType = type;
    toid = toId;
    mDirect = 1;
    mTime = VYImKitInstance()->getStandardTime();
    isUnread = false;
}

quint64 VYMessage::createMsgID()
{
    const qint32 now = VYImKitInstance()->getStandardTime();
    const quint64 candidate = static_cast<quint64>(static_cast<qint64>(now)) << 16;
    std::atomic<quint64>& last = lastMsgID();
    quint64 current = last.load();
    quint64 next = 0;
    do {
        next = candidate > current ? candidate : current + 1;
    } while (!last.compare_exchange_weak(current, next));
    VYKitLog(QStringLiteral("messageId:%1").arg(static_cast<qint64>(next)));
    return next;
}

void VYMessage::noteUsedMsgID(quint64 largest)
{
    std::atomic<quint64>& last = lastMsgID();
    quint64 current = last.load();
    while (largest > current && !last.compare_exchange_weak(current, largest)) {
    }
}

QString VYMessage::conversationId() const
{
    if (chatType == 0)
        return mDirect == 1 ? toid : fromid;
    return toid;
}

QString VYMessage::dbConversationId() const
{
    return (chatType == 1 ? QStringLiteral("g") : QStringLiteral("u")) + conversationId();
}

QByteArray VYMessage::pickerToMutableArray(QVariantList& array) const
{
    array.append(mType);
    array.append(chatType);
    array.append(fromid.toUtf8());
    array.append(toid.toUtf8());
    array.append(QByteArray()); // text slot
    array.append(static_cast<double>(mTime));
    if (!writeTypeFields(array)) {
        VYKitLog(QStringLiteral("message %1 of type %2 cannot be packed").arg(msgID).arg(mType));
        return {};
    }
    return MessagePackWriter::pack(array);
}

bool VYMessage::hasSameContentAs(const VYMessage& other) const
{
    if (mType != other.mType || chatType != other.chatType || mTime != other.mTime || fromid != other.fromid
        || toid != other.toid)
        return false;
    QVariantList mine;
    QVariantList theirs;
    const QByteArray packed = pickerToMutableArray(mine);
    return !packed.isEmpty() && packed == other.pickerToMutableArray(theirs);
}

bool VYMessage::writeTypeFields(QVariantList&) const
{
    return true;
}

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
    if (!readTypeFields(array)) {
        VYKitLog(QStringLiteral("Got bad message: fields of type %1 %2").arg(*kind).arg(describe(array)));
        return false;
    }
    mType = static_cast<qint32>(*kind);
    chatType = static_cast<qint32>(*chat);
    fromid = text(array[FromAt]);
    toid = text(array[ToAt]);
    mTime = static_cast<qint32>(*time);
    mDirect = 0;
    mStatus = 1;
    return true;
}

bool VYMessage::readTypeFields(const QVariantList&)
{
    return true;
}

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
    VYKitLog(QStringLiteral("MQTT msg: %1").arg(describe(parsed)));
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
    array.removeFirst();
    if (!message->disPickerToMessage(array))
        return nullptr;
    message->mStatus = 1;
    return message;
}

void VYMessage::encodeWithCoder(plat::KeyedCoder& coder) const
{
    coder.encodeInt64(mType, QStringLiteral("mType"));
    coder.encodeInt64(chatType, QStringLiteral("chatType"));
    coder.encodeObject(fromid, QStringLiteral("fromid"));
    coder.encodeObject(toid, QStringLiteral("toid"));
    coder.encodeInt64(mTime, QStringLiteral("mTime"));
    coder.encodeInt64(mDirect, QStringLiteral("mDirect"));
    coder.encodeInt64(mStatus, QStringLiteral("mStatus"));
    coder.encodeBool(isUnread, QStringLiteral("isUnread"));
    coder.encodeInt64(static_cast<qint64>(msgID), QStringLiteral("msgID"));
}

void VYMessage::initWithCoder(const plat::KeyedCoder& coder)
{
    mType = coder.decodeIntForKey(QStringLiteral("mType"));
    chatType = coder.decodeIntForKey(QStringLiteral("chatType"));
    fromid = coder.decodeStringForKey(QStringLiteral("fromid"));
    toid = coder.decodeStringForKey(QStringLiteral("toid"));
    mTime = coder.decodeInt64ForKey(QStringLiteral("mTime"));
    mDirect = coder.decodeIntForKey(QStringLiteral("mDirect"));
    mStatus = coder.decodeIntForKey(QStringLiteral("mStatus"));
    isUnread = coder.decodeBoolForKey(QStringLiteral("isUnread"));
    msgID = static_cast<quint64>(coder.decodeInt64ForKey(QStringLiteral("msgID")));
}
