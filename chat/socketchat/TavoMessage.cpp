/*
 * Builds, copies and archives the messages of the web-socket chat. The six init functions all
 * start from made(), which stamps type, sender and time, and then add the fields of their own
 * kind; copy() goes back through the same functions. For archiving, encodeWithCoder() and
 * initWithCoder() mirror each other key by key, while the helpers at the top turn images and
 * positions into plain variants and back. Both archive entry points register the class first, so
 * either may be the first one called.
 */
#include "chat/socketchat/TavoMessage.h"

#include <QBuffer>

#include <mutex>

namespace {

// Packs an image as PNG bytes, which is lossless, so the pixels survive the archive. A null image
// gives an invalid QVariant, which imageOf() turns back into a null image.
QVariant imageData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The type is checked first so that a missing value, or one that is not a byte array, reads as a
// null image. Bytes that do not decode as an image give a null image too.
QImage imageOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray ? QImage::fromData(value.toByteArray()) : QImage();
}

// Stores a position as a map of two numbers. No position is stored as an invalid QVariant and not
// as 0, 0, since that is a real place on the globe.
QVariant locationData(const std::optional<plat::Location>& location)
{
    if (!location)
        return {};
    return QVariantMap{{QStringLiteral("latitude"), location->latitude},
                       {QStringLiteral("longitude"), location->longitude}};
}

// Undoes locationData(). Anything but a map means no position; a map that lacks one of the two
// keys still gives a position, with 0 for that coordinate.
std::optional<plat::Location> locationOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    return plat::Location{map.value(QStringLiteral("latitude")).toDouble(),
                          map.value(QStringLiteral("longitude")).toDouble()};
}

// A text key that is missing reads as no text (not as an empty one).
QString textOf(const plat::KeyedCoder& coder, const QString& key)
{
    return coder.containsValueForKey(key) ? coder.decodeStringForKey(key) : QString();
}

// Ties the archive's class name to a factory that makes a default message. The name has to stay
// the same as the one className() returns. call_once keeps it to one registration even when
// several threads archive at the same time.
void registerForArchives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        plat::KeyedArchiver::registerClass(QStringLiteral("TavoMessage"),
                                           [] { return std::make_unique<TavoMessage>(); });
    });
}

} // namespace

// Common start of the init functions. Fields not set here keep their defaults, among them the
// side, which is the user's own: for a received message the caller has to call
// setBubbleMessageType() afterwards.
TavoMessagePtr TavoMessage::made(qint64 mediaType, const QString& sender, const QDateTime& timestamp)
{
    auto message = std::make_shared<TavoMessage>();
    message->messageMediaType_ = mediaType;
    message->sender_ = sender;
    message->timestamp_ = timestamp;
    return message;
}

TavoMessagePtr TavoMessage::initWithText(const QString& text, const QString& sender, const QDateTime& timestamp)
{
    TavoMessagePtr message = made(TavoMessageMediaTypeText, sender, timestamp);
    message->text_ = text;
    return message;
}

// The image and the two URLs are stored independently, so a photo known only by its URLs is passed
// with a null image.
TavoMessagePtr TavoMessage::initWithPhoto(const QImage& photo, const QString& thumbnailUrl,
                                          const QString& originPhotoUrl, const QString& sender,
                                          const QDateTime& timestamp)
{
    TavoMessagePtr message = made(TavoMessageMediaTypePhoto, sender, timestamp);
    message->photo_ = photo;
    message->thumbnailUrl_ = thumbnailUrl;
    message->originPhotoUrl_ = originPhotoUrl;
    return message;
}

TavoMessagePtr TavoMessage::initWithVideoConverPhoto(const QImage& videoConverPhoto, const QString& videoPath,
                                                     const QString& videoUrl, const QString& sender,
                                                     const QDateTime& timestamp)
{
    TavoMessagePtr message = made(TavoMessageMediaTypeVideo, sender, timestamp);
    message->videoConverPhoto_ = videoConverPhoto;
    message->videoPath_ = videoPath;
    message->videoUrl_ = videoUrl;
    return message;
}

TavoMessagePtr TavoMessage::initWithVoicePath(const QString& voicePath, const QString& voiceUrl,
                                              const QString& voiceDuration, const QString& sender,
                                              const QDateTime& timestamp)
{
    TavoMessagePtr message = made(TavoMessageMediaTypeVoice, sender, timestamp);
    message->voicePath_ = voicePath;
    message->voiceUrl_ = voiceUrl;
    message->voiceDuration_ = voiceDuration;
    return message;
}

TavoMessagePtr TavoMessage::initWithEmotionPath(const QString& emotionPath, const QString& sender,
                                                const QDateTime& timestamp)
{
    TavoMessagePtr message = made(TavoMessageMediaTypeEmotion, sender, timestamp);
    message->emotionPath_ = emotionPath;
    return message;
}

// `location` may be empty; the message is still of the position kind and then carries just the
// picture and the address text.
TavoMessagePtr TavoMessage::initWithLocalPositionPhoto(const QImage& localPositionPhoto, const QString& geolocations,
                                                       const std::optional<plat::Location>& location,
                                                       const QString& sender, const QDateTime& timestamp)
{
    TavoMessagePtr message = made(TavoMessageMediaTypeLocalPosition, sender, timestamp);
    message->localPositionPhoto_ = localPositionPhoto;
    message->geolocations_ = geolocations;
    message->location_ = location;
    return message;
}

// Picks the init function by media type, so only the fields of that kind are carried over: a
// message of type 1 (photo) that was also given a text by setText() yields a copy without the
// text. The images share their pixels with the original until one side changes them, as QImage
// copies do.
TavoMessagePtr TavoMessage::copy() const
{
    TavoMessagePtr copied;
    switch (messageMediaType_) {
    case TavoMessageMediaTypeText:
        copied = initWithText(text_, sender_, timestamp_);
        break;
    case TavoMessageMediaTypePhoto:
        copied = initWithPhoto(photo_, thumbnailUrl_, originPhotoUrl_, sender_, timestamp_);
        break;
    case TavoMessageMediaTypeVideo:
        copied = initWithVideoConverPhoto(videoConverPhoto_, videoPath_, videoUrl_, sender_, timestamp_);
        break;
    case TavoMessageMediaTypeVoice:
        copied = initWithVoicePath(voicePath_, voiceUrl_, voiceDuration_, sender_, timestamp_);
        break;
    case TavoMessageMediaTypeEmotion:
        copied = initWithEmotionPath(emotionPath_, sender_, timestamp_);
        break;
    case TavoMessageMediaTypeLocalPosition:
        copied = initWithLocalPositionPhoto(localPositionPhoto_, geolocations_, location_, sender_, timestamp_);
        break;
    // Reachable because setMessageMediaType() and initWithCoder() accept any number, for example
    // 6. Callers have to check for null.
    default:
        return nullptr;
    }
    // The copy is the same message on the same side, from the same person.
    copied->avator_ = avator_;
    copied->avatorUrl_ = avatorUrl_;
    copied->userid_ = userid_;
    copied->sended_ = sended_;
    copied->bubbleMessageType_ = bubbleMessageType_;
    return copied;
}

QByteArray TavoMessage::archivedData() const
{
    registerForArchives();
    return plat::KeyedArchiver::archivedDataWithRootObject(*this);
}

// The caller gets shared ownership of the message read. When the unarchiver returns nothing, the
// result is a null pointer.
TavoMessagePtr TavoMessage::unarchive(const QByteArray& data)
{
    registerForArchives();
    return TavoMessagePtr(plat::KeyedUnarchiver::unarchiveObjectWithData<TavoMessage>(data));
}

// The keys are the archive format: each must be spelled as in initWithCoder(), and renaming one
// makes that field unreadable in archives already stored. All keys are written whatever the media
// type, with unused fields going in empty. A new field needs a line here and one in
// initWithCoder().
void TavoMessage::encodeWithCoder(plat::KeyedCoder& coder) const
{
    coder.encodeObject(text_, QStringLiteral("text"));
    coder.encodeObject(imageData(photo_), QStringLiteral("photo"));
    coder.encodeObject(thumbnailUrl_, QStringLiteral("thumbnailUrl"));
    coder.encodeObject(originPhotoUrl_, QStringLiteral("originPhotoUrl"));
    coder.encodeObject(imageData(videoConverPhoto_), QStringLiteral("videoConverPhoto"));
    coder.encodeObject(videoPath_, QStringLiteral("videoPath"));
    coder.encodeObject(videoUrl_, QStringLiteral("videoUrl"));
    coder.encodeObject(voicePath_, QStringLiteral("voicePath"));
    coder.encodeObject(voiceUrl_, QStringLiteral("voiceUrl"));
    coder.encodeObject(voiceDuration_, QStringLiteral("voiceDuration"));
    coder.encodeObject(emotionPath_, QStringLiteral("emotionPath"));
    coder.encodeObject(imageData(localPositionPhoto_), QStringLiteral("localPositionPhoto"));
    coder.encodeObject(geolocations_, QStringLiteral("geolocations"));
    coder.encodeObject(locationData(location_), QStringLiteral("location"));
    coder.encodeObject(imageData(avator_), QStringLiteral("avator"));
    coder.encodeObject(avatorUrl_, QStringLiteral("avatorUrl"));
    coder.encodeObject(sender_, QStringLiteral("sender"));
    coder.encodeObject(timestamp_, QStringLiteral("timestamp"));
    coder.encodeObject(userid_, QStringLiteral("userid"));
    coder.encodeBool(sended_, QStringLiteral("sended"));
    coder.encodeInt64(messageMediaType_, QStringLiteral("messageMediaType"));
    coder.encodeInt64(bubbleMessageType_, QStringLiteral("bubbleMessageType"));
}

// Overwrites every field, so nothing of the message's earlier state remains. Values are looked up
// by key, so the order of the lines does not matter. Missing texts come back as null strings
// through textOf().
void TavoMessage::initWithCoder(const plat::KeyedCoder& coder)
{
    text_ = textOf(coder, QStringLiteral("text"));
    photo_ = imageOf(coder.decodeObjectForKey(QStringLiteral("photo")));
    thumbnailUrl_ = textOf(coder, QStringLiteral("thumbnailUrl"));
    originPhotoUrl_ = textOf(coder, QStringLiteral("originPhotoUrl"));
    videoConverPhoto_ = imageOf(coder.decodeObjectForKey(QStringLiteral("videoConverPhoto")));
    videoPath_ = textOf(coder, QStringLiteral("videoPath"));
    videoUrl_ = textOf(coder, QStringLiteral("videoUrl"));
    voicePath_ = textOf(coder, QStringLiteral("voicePath"));
    voiceUrl_ = textOf(coder, QStringLiteral("voiceUrl"));
    voiceDuration_ = textOf(coder, QStringLiteral("voiceDuration"));
    emotionPath_ = textOf(coder, QStringLiteral("emotionPath"));
    localPositionPhoto_ = imageOf(coder.decodeObjectForKey(QStringLiteral("localPositionPhoto")));
    geolocations_ = textOf(coder, QStringLiteral("geolocations"));
    location_ = locationOf(coder.decodeObjectForKey(QStringLiteral("location")));
    avator_ = imageOf(coder.decodeObjectForKey(QStringLiteral("avator")));
    avatorUrl_ = textOf(coder, QStringLiteral("avatorUrl"));
    sender_ = textOf(coder, QStringLiteral("sender"));
    const QVariant timestamp = coder.decodeObjectForKey(QStringLiteral("timestamp"));
    // QVariant would also convert a string to a date, so the type is checked: anything that is not
    // a stored QDateTime gives an invalid timestamp.
    timestamp_ = timestamp.typeId() == QMetaType::QDateTime ? timestamp.toDateTime() : QDateTime();
    userid_ = textOf(coder, QStringLiteral("userid"));
    sended_ = coder.decodeBoolForKey(QStringLiteral("sended"));
    // Read as a plain number with no range check, so a value outside 0 to 5 is kept, and copy()
    // then returns null. The enum values must not be renumbered, as archives hold them as numbers.
    messageMediaType_ = coder.decodeInt64ForKey(QStringLiteral("messageMediaType"));
    bubbleMessageType_ = coder.decodeInt64ForKey(QStringLiteral("bubbleMessageType"));
}
