#pragma once

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Location.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// The kinds of a web-socket chat message.
enum TavoMessageMediaType : qint64 {
    TavoMessageMediaTypeText = 0,
    TavoMessageMediaTypePhoto = 1,
    TavoMessageMediaTypeVideo = 2,
    TavoMessageMediaTypeVoice = 3,
    TavoMessageMediaTypeEmotion = 4,
    TavoMessageMediaTypeLocalPosition = 5,
};

// Which side of the conversation a message is on.
enum TavoBubbleMessageType : qint64 {
    TavoBubbleMessageTypeSending = 0,   // the user's own, drawn on the right
    TavoBubbleMessageTypeReceiving = 1, // drawn on the left
};

// What the bubble view and the web-socket chat cell read of a message.
class TavoMessageModel {
public:
    virtual ~TavoMessageModel() = default;

    virtual QString text() const = 0;
    virtual QImage photo() const = 0;
    virtual QString thumbnailUrl() const = 0;
    virtual QString originPhotoUrl() const = 0;
    virtual QImage videoConverPhoto() const = 0;
    virtual QString videoPath() const = 0;
    virtual QString videoUrl() const = 0;
    virtual QString voicePath() const = 0;
    virtual QString voiceUrl() const = 0;
    virtual QString voiceDuration() const = 0;
    virtual QImage localPositionPhoto() const = 0;
    virtual QString geolocations() const = 0;
    virtual std::optional<plat::Location> location() const = 0;
    virtual QString emotionPath() const = 0;
    virtual QImage avator() const = 0;
    virtual QString avatorUrl() const = 0;
    virtual qint64 messageMediaType() const = 0;
    virtual qint64 bubbleMessageType() const = 0;

    virtual QString sender() const { return {}; }
    virtual QString userid() const { return {}; }
    virtual QDateTime timestamp() const { return {}; }
};

class TavoMessage;
using TavoMessagePtr = std::shared_ptr<TavoMessage>;

// One message of the web-socket chat screens: a text, photo, video, voice
// clip, animated emotion or location, and the side it is on. Archived with
// every field, so a message read back is the one written; copied with its
// side, sender and avatar.
class TavoMessage : public TavoMessageModel, public plat::Coding {
public:
    // A plain message: text type, no fields, the user's side.
    TavoMessage() = default;

    static TavoMessagePtr initWithText(const QString& text, const QString& sender, const QDateTime& timestamp);
    static TavoMessagePtr initWithPhoto(const QImage& photo, const QString& thumbnailUrl, const QString& originPhotoUrl,
                                        const QString& sender, const QDateTime& timestamp);
    static TavoMessagePtr initWithVideoConverPhoto(const QImage& videoConverPhoto, const QString& videoPath,
                                                   const QString& videoUrl, const QString& sender,
                                                   const QDateTime& timestamp);
    static TavoMessagePtr initWithVoicePath(const QString& voicePath, const QString& voiceUrl,
                                            const QString& voiceDuration, const QString& sender,
                                            const QDateTime& timestamp);
    static TavoMessagePtr initWithEmotionPath(const QString& emotionPath, const QString& sender,
                                              const QDateTime& timestamp);
    static TavoMessagePtr initWithLocalPositionPhoto(const QImage& localPositionPhoto, const QString& geolocations,
                                                     const std::optional<plat::Location>& location,
                                                     const QString& sender, const QDateTime& timestamp);

    // A new message of the same kind with the same content, side, sender,
    // user id and avatar; none for a media type outside 0 to 5.
    TavoMessagePtr copy() const;

    // Archiving. Archives written before the side, media type, user id and
    // avatar were kept read back with the defaults (text, the user's side).
    QByteArray archivedData() const;
    static TavoMessagePtr unarchive(const QByteArray& data);
    QString className() const override { return QStringLiteral("TavoMessage"); }
    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

    QString text() const override { return text_; }
    void setText(const QString& v) { text_ = v; }
    QImage photo() const override { return photo_; }
    void setPhoto(const QImage& v) { photo_ = v; }
    QString thumbnailUrl() const override { return thumbnailUrl_; }
    void setThumbnailUrl(const QString& v) { thumbnailUrl_ = v; }
    QString originPhotoUrl() const override { return originPhotoUrl_; }
    void setOriginPhotoUrl(const QString& v) { originPhotoUrl_ = v; }
    QImage videoConverPhoto() const override { return videoConverPhoto_; }
    void setVideoConverPhoto(const QImage& v) { videoConverPhoto_ = v; }
    QString videoPath() const override { return videoPath_; }
    void setVideoPath(const QString& v) { videoPath_ = v; }
    QString videoUrl() const override { return videoUrl_; }
    void setVideoUrl(const QString& v) { videoUrl_ = v; }
    QString voicePath() const override { return voicePath_; }
    void setVoicePath(const QString& v) { voicePath_ = v; }
    QString voiceUrl() const override { return voiceUrl_; }
    void setVoiceUrl(const QString& v) { voiceUrl_ = v; }
    QString voiceDuration() const override { return voiceDuration_; }
    void setVoiceDuration(const QString& v) { voiceDuration_ = v; }
    QString emotionPath() const override { return emotionPath_; }
    void setEmotionPath(const QString& v) { emotionPath_ = v; }
    QImage localPositionPhoto() const override { return localPositionPhoto_; }
    void setLocalPositionPhoto(const QImage& v) { localPositionPhoto_ = v; }
    QString geolocations() const override { return geolocations_; }
    void setGeolocations(const QString& v) { geolocations_ = v; }
    std::optional<plat::Location> location() const override { return location_; }
    void setLocation(const std::optional<plat::Location>& v) { location_ = v; }
    QImage avator() const override { return avator_; }
    void setAvator(const QImage& v) { avator_ = v; }
    QString avatorUrl() const override { return avatorUrl_; }
    void setAvatorUrl(const QString& v) { avatorUrl_ = v; }
    QString sender() const override { return sender_; }
    void setSender(const QString& v) { sender_ = v; }
    QString userid() const override { return userid_; }
    void setUserid(const QString& v) { userid_ = v; }
    QDateTime timestamp() const override { return timestamp_; }
    void setTimestamp(const QDateTime& v) { timestamp_ = v; }
    // Kept for the record; nothing sets or reads it.
    bool sended() const { return sended_; }
    void setSended(bool v) { sended_ = v; }
    qint64 messageMediaType() const override { return messageMediaType_; }
    void setMessageMediaType(qint64 v) { messageMediaType_ = v; }
    qint64 bubbleMessageType() const override { return bubbleMessageType_; }
    void setBubbleMessageType(qint64 v) { bubbleMessageType_ = v; }

private:
    static TavoMessagePtr made(qint64 mediaType, const QString& sender, const QDateTime& timestamp);

    QString text_;
    QImage photo_;
    QString thumbnailUrl_;
    QString originPhotoUrl_;
    QImage videoConverPhoto_;
    QString videoPath_;
    QString videoUrl_;
    QString voicePath_;
    QString voiceUrl_;
    QString voiceDuration_;
    QString emotionPath_;
    QImage localPositionPhoto_;
    QString geolocations_;
    std::optional<plat::Location> location_;
    QImage avator_;
    QString avatorUrl_;
    QString sender_;
    QString userid_;
    QDateTime timestamp_;
    bool sended_ = false;
    qint64 messageMediaType_ = TavoMessageMediaTypeText;
    qint64 bubbleMessageType_ = TavoBubbleMessageTypeSending;
};
