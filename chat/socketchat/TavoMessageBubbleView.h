#pragma once

#include "chat/socketchat/TavoBubblePhotoImageView.h"
#include "chat/socketchat/TavoMessage.h"
#include "chat/socketchat/TavoVoiceAnimationView.h"

#include "emoji/LomRichTextView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <QFont>
#include <QPointer>
#include <QSize>

#include <memory>

// The bubble of one web-socket chat message inside its cell: text with emoji
// pictures, a photo, a video's cover, a voice clip's waves and length, an
// animated emotion or a location's map with its address. Its class
// operations size bubbles and cells for the chat table.
class TavoMessageBubbleView : public plat::View {
    Q_OBJECT
public:
    using Model = std::shared_ptr<const TavoMessageModel>;

    TavoMessageBubbleView(const QRect& frame, Model message, QWidget* parent = nullptr);
    ~TavoMessageBubbleView() override;

    // Sizes, in points.
    static int neededWidthForText(const QString& text);
    static int neededWidthForTextbyline(const QString& text);
    static QSize neededSizeForText(const QString& text);
    static QSize neededSizeForPhoto(const QImage& photo);
    static QSize neededSizeForVoicePath(const QString& voicePath, const QString& voiceDuration);
    static QSize getBubbleFrameWithMessage(const TavoMessageModel& message);
    static int calculateCellHeightWithMessage(const TavoMessageModel& message);
    // What a text bubble measures instead of the text: each parenthesised
    // text code longer than three characters counts as two characters.
    static QString measureTextForText(const QString& text);

    // The class-wide text font (the appearance of every bubble); the system
    // font of size 16 until one is set.
    static QFont classFont();
    static void setClassFont(const QFont& font);

    void configureCellWithMessage(Model message);
    Model message() const { return message_; }
    // The bubble's rectangle in this view.
    QRect bubbleFrame() const;

    QFont font() const;
    void setFont(const QFont& font);

    plat::Label* voiceDurationLabel() const { return voiceDurationLabel_; }
    plat::ImageView* bubbleImageView() const { return bubbleImageView_; }
    TavoBubblePhotoImageView* bubblePhotoImageView() const { return bubblePhotoImageView_; }
    LomRichTextView* displayTextView() const { return displayTextView_; }
    TavoVoiceAnimationView* animationVoiceImageView() const { return animationVoiceImageView_; }
    plat::ImageView* videoPlayImageView() const { return videoPlayImageView_; }
    plat::Label* geolocationsLabel() const { return geolocationsLabel_; }

    void resetVoiceDurationLabelFrameWithBubbleFrame(const QRect& bubbleFrame);

protected:
    void layoutSubviews() override;

private:
    void configureBubbleImageView(const TavoMessageModel& message);
    void configureMessageDisplayMediaWithMessage(const TavoMessageModel& message);
    void placeBubbleImage(const QRect& frame);

    std::optional<QFont> font_;
    Model message_;
    QPointer<plat::Label> voiceDurationLabel_;
    QPointer<plat::ImageView> bubbleImageView_;
    QPointer<TavoBubblePhotoImageView> bubblePhotoImageView_;
    QPointer<LomRichTextView> displayTextView_;
    QPointer<TavoVoiceAnimationView> animationVoiceImageView_;
    QPointer<plat::ImageView> videoPlayImageView_;
    QPointer<plat::Label> geolocationsLabel_;
    // An emotion shows its picture in the bubble's place.
    bool emotionShown_ = false;
};
