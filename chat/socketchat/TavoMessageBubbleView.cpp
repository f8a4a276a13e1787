/*
 * Shows one chat message as a bubble and works out how much room it needs. The static size methods
 * measure a message without a view, so a list can ask for a cell's height beforehand;
 * bubbleFrame() uses the same sizes for the layout. configureCellWithMessage() first shows and
 * hides the subviews for the media type, then fills them and asks for a layout. layoutSubviews()
 * places them and draws the bubble picture at its final size. The subviews are made once in the
 * constructor, except the voice wave, which is made anew for each voice message.
 */
#include "chat/socketchat/TavoMessageBubbleView.h"

#include "chat/socketchat/TavoBubblePhotoImageView.h"
#include "chat/socketchat/TavoMessageBubbleFactory.h"
#include "chat/socketchat/TavoMessageInputView.h"
#include "chat/socketchat/TavoVoiceAnimationView.h"

#include "emoji/EmojiShifterUtil.h"
#include "emoji/LomRichTextView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qreal kLineSpacing = 3;
constexpr int kBubbleTop = 8;
// The widest text bubble: 0.55 of a phone's screen.
constexpr qreal kMaxWidthShare = 0.55;

// Holds the font shared by all bubbles; empty until setClassFont() is called. It is returned by
// reference so that setClassFont() can write to it.
std::optional<QFont>& appearanceFont()
{
    static std::optional<QFont> font;
    return font;
}

// Rounds to the nearest point, so 50.3 becomes 50 and the result can be slightly narrower than the
// text.
int roundedWidth(qreal width)
{
    return int(std::round(width));
}

// Any side value other than Sending counts as received, as in the bubble factory.
bool isReceived(const TavoMessageModel& message)
{
    return message.bubbleMessageType() != TavoBubbleMessageTypeSending;
}

} // namespace

// A null message is allowed: the view then stays unconfigured until configureCellWithMessage()
// gets one.
TavoMessageBubbleView::TavoMessageBubbleView(const QRect& frame, Model message, QWidget* parent)
    : View(frame, parent)
    , message_(std::move(message))
{
    auto* bubble = new plat::ImageView(bounds(), this);
    bubble->setUserInteractionEnabled(true);
    bubbleImageView_ = bubble;

    auto* text = new LomRichTextView(QRect(), this);
    text->setBackgroundColor(Qt::transparent);
    text->setLineSpacing(float(kLineSpacing));
    text->setFont(classFont());
    // Taps and long presses on the text are the bubble's.
    text->setUserInteractionEnabled(false);
    displayTextView_ = text;

    auto* photo = new TavoBubblePhotoImageView(this);
    bubblePhotoImageView_ = photo;

    // A child of the photo view, like the address label below, so both are hidden along with it
    // and placed in its coordinates.
    auto* play = new plat::ImageView(plat::Image::named(QStringLiteral("MessageVideoPlay")), photo);
    play->setFrame(QRect(QPoint(), plat::Image::pointSize(play->image())));
    videoPlayImageView_ = play;

    auto* address = new plat::Label(photo);
    address->setNumberOfLines(0);
    address->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);
    address->setTextColor(Qt::white);
    address->setBackgroundColor(Qt::transparent);
    address->setFont(plat::Font::systemFont(12));
    geolocationsLabel_ = address;

    // Its y of 15 and height of 30 last for the life of the view; the layout changes only x and
    // width.
    auto* duration = new plat::Label(QRect(0, 15, 30, 30), this);
    duration->setTextColor(QColor(0xaa, 0xaa, 0xaa));
    duration->setBackgroundColor(Qt::transparent);
    duration->setFont(plat::Font::systemFont(13));
    duration->setTextAlignment(Qt::AlignRight);
    duration->hide();
    voiceDurationLabel_ = duration;

    if (message_)
        configureCellWithMessage(message_);
}

TavoMessageBubbleView::~TavoMessageBubbleView() = default;

QFont TavoMessageBubbleView::classFont()
{
    return appearanceFont() ? *appearanceFont() : plat::Font::systemFont(16);
}

// Set it before making bubbles: the constructor hands the font to the text view once, while the
// size methods look it up on each call.
void TavoMessageBubbleView::setClassFont(const QFont& font)
{
    appearanceFont() = font;
}

QFont TavoMessageBubbleView::font() const
{
    return font_ ? *font_ : classFont();
}

// Gives this view a font of its own, which from then on takes precedence over the shared one in
// font().
void TavoMessageBubbleView::setFont(const QFont& font)
{
    font_ = font;
    if (displayTextView_)
        displayTextView_->setFont(font);
    setNeedsLayout();
}

// Measures the text as if it stood on one line, with each line break counted as a space.
int TavoMessageBubbleView::neededWidthForText(const QString& text)
{
    return roundedWidth(QFontMetricsF(classFont()).horizontalAdvance(QString(text).replace(QLatin1Char('\n'), ' ')));
}

// Width of the widest line when the text is broken at its line breaks; an empty text gives 0.
int TavoMessageBubbleView::neededWidthForTextbyline(const QString& text)
{
    const QFontMetricsF metrics(classFont());
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return roundedWidth(widest);
}

QString TavoMessageBubbleView::measureTextForText(const QString& text)
{
    static const QRegularExpression textCode(QStringLiteral("\\(#.*?\\)"));
    QString measured;
    qsizetype from = 0;
    auto add = [&measured](const QString& piece) {
        if (piece.isEmpty())
            return;
        measured += piece.size() > 3 && piece.startsWith(QLatin1String("(#")) ? QStringLiteral("@@") : piece;
    };
    for (auto it = textCode.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        add(text.mid(from, match.capturedStart() - from));
        add(match.captured());
        from = match.capturedEnd();
    }
    add(text.mid(from));
    return measured;
}

// The bubble adds 34 points across and 10 down to the text; layoutSubviews() takes the same 34 off
// again, so the two must change together. For a text 100 wide and 20 high the result is 134 by 30.
QSize TavoMessageBubbleView::neededSizeForText(const QString& text)
{
    const QString measured = measureTextForText(text);
    const QFont font = classFont();
    const int maxWidth = int(plat::kScreenWidth * kMaxWidthShare);
    // The text's own width on one line, up to the widest bubble; the text
    // view lays the text out at that width, so the height is the one it
    // draws.
    const QFontMetricsF metrics(font);
    qreal natural = 0;
    for (const QString& line : measured.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const int oneLine = std::max(neededWidthForText(measured), neededWidthForTextbyline(measured));
    // Rounding up matters for a single line: at 50.3 points oneLine is 50, and the text could wrap
    // in a bubble that narrow, so 51 is used. Since oneLine counts the lines joined together, a
    // text with line breaks gets the width of the joined text, up to the limit.
    const int width = std::min(std::max(oneLine, int(std::ceil(natural))), maxWidth);
    // At least one line high, which also covers an empty text.
    const int height = std::max(LomRichTextView::heightForText(measured, font, float(kLineSpacing), width),
                                int(std::ceil(metrics.height())));
    return QSize(width + 34, height + 10);
}

// A fixed square, so the cell's height is known before the photo has been loaded.
QSize TavoMessageBubbleView::neededSizeForPhoto(const QImage& photo)
{
    Q_UNUSED(photo)
    return QSize(120, 120);
}

// The width grows with the length of the clip: 30 seconds give 100 + 29 * 2.0339 = 158.98, cut to
// 158. An empty or non-numeric duration, or one of at most 1 second, gives the smallest width,
// 100. There is no upper limit here.
QSize TavoMessageBubbleView::neededSizeForVoicePath(const QString& voicePath, const QString& voiceDuration)
{
    Q_UNUSED(voicePath)
    const int height = int(TavoMessageInputView::textViewLineHeight());
    bool number = false;
    const double seconds = voiceDuration.trimmed().toDouble(&number);
    if (voiceDuration.isEmpty() || !number || seconds <= 1)
        return QSize(100, height);
    // 100 points for a second, 220 for a minute.
    return QSize(int(100 + (seconds - 1) * 2.0338983050847457), height);
}

// Single source of bubble sizes, for both the cell height and bubbleFrame(). An emotion has no
// case of its own and takes the default 100 by 100, as do unknown types.
QSize TavoMessageBubbleView::getBubbleFrameWithMessage(const TavoMessageModel& message)
{
    switch (message.messageMediaType()) {
    case TavoMessageMediaTypeText:
        return neededSizeForText(message.text());
    case TavoMessageMediaTypePhoto:
        return neededSizeForPhoto(message.photo());
    case TavoMessageMediaTypeVideo:
        return neededSizeForPhoto(message.videoConverPhoto());
    case TavoMessageMediaTypeVoice:
        return neededSizeForVoicePath(message.voicePath(), message.voiceDuration());
    case TavoMessageMediaTypeLocalPosition:
        return QSize(119, 119);
    default:
        return QSize(100, 100);
    }
}

int TavoMessageBubbleView::calculateCellHeightWithMessage(const TavoMessageModel& message)
{
    return getBubbleFrameWithMessage(message).height() + 10;
}

// Received bubbles start at the left edge; sent ones end at the right edge, so a bubble 100 wide
// in a view 300 wide starts at x 200. The result depends on the view's current width and is empty
// without a message.
QRect TavoMessageBubbleView::bubbleFrame() const
{
    if (!message_)
        return {};
    const QSize size = getBubbleFrameWithMessage(*message_);
    const int x = isReceived(*message_) ? 0 : width() - size.width();
    return QRect(x, kBubbleTop, size.width(), size.height() + 10);
}

// The order of the two calls matters: the first clears emotionShown_, and the second sets it again
// if an emotion picture loads. With a null message the subviews keep what they showed, and
// layoutSubviews() does nothing.
void TavoMessageBubbleView::configureCellWithMessage(Model message)
{
    message_ = std::move(message);
    if (!message_)
        return;
    configureBubbleImageView(*message_);
    configureMessageDisplayMediaWithMessage(*message_);
}

// Sets visibility only, so that a view reused for another kind of message shows nothing of the
// previous one. An unknown type leaves the subviews as they were, apart from the hidden duration
// label.
void TavoMessageBubbleView::configureBubbleImageView(const TavoMessageModel& message)
{
    voiceDurationLabel_->hide();
    emotionShown_ = false;
    const qint64 type = message.messageMediaType();
    switch (type) {
    case TavoMessageMediaTypePhoto:
    case TavoMessageMediaTypeVideo:
    case TavoMessageMediaTypeLocalPosition:
        bubblePhotoImageView_->show();
        videoPlayImageView_->setVisible(type == TavoMessageMediaTypeVideo);
        geolocationsLabel_->setVisible(type == TavoMessageMediaTypeLocalPosition);
        displayTextView_->hide();
        bubbleImageView_->hide();
        if (animationVoiceImageView_)
            animationVoiceImageView_->hide();
        break;
    case TavoMessageMediaTypeText:
    case TavoMessageMediaTypeVoice:
    case TavoMessageMediaTypeEmotion:
        bubbleImageView_->show();
        bubblePhotoImageView_->hide();
        if (type == TavoMessageMediaTypeText) {
            displayTextView_->show();
            if (animationVoiceImageView_)
                animationVoiceImageView_->hide();
        } else if (type == TavoMessageMediaTypeVoice) {
            displayTextView_->hide();
            voiceDurationLabel_->show();
            if (animationVoiceImageView_) {
                animationVoiceImageView_->hide();
                // The wave view gets its side when it is made, so a new message needs a new one.
                // deleteLater() puts the deletion off until control is back in the event loop, in
                // case the old view is still handling an event.
                animationVoiceImageView_->deleteLater();
            }
            animationVoiceImageView_ = TavoMessageBubbleFactory::voiceAnimationView(message.bubbleMessageType(), this);
            animationVoiceImageView_->show();
        } else {
            displayTextView_->hide();
            if (animationVoiceImageView_)
                animationVoiceImageView_->hide();
        }
        break;
    default:
        break;
    }
}

// Fills the subviews that the step before made visible. Voice has no case here, as its wave view
// was already made there.
void TavoMessageBubbleView::configureMessageDisplayMediaWithMessage(const TavoMessageModel& message)
{
    switch (message.messageMediaType()) {
    case TavoMessageMediaTypeText:
        // Text codes ("(#微笑)") show as their pictures, like image codes.
        displayTextView_->setText(EmojiShifterUtil::convertTextCodes(message.text()));
        break;
    case TavoMessageMediaTypePhoto:
        bubblePhotoImageView_->configureMessagePhoto(message.photo(), message.thumbnailUrl(), message.originPhotoUrl(),
                                                     message.bubbleMessageType());
        break;
    case TavoMessageMediaTypeVideo:
        bubblePhotoImageView_->configureMessagePhoto(message.videoConverPhoto(), message.thumbnailUrl(),
                                                     message.originPhotoUrl(), message.bubbleMessageType());
        break;
    case TavoMessageMediaTypeEmotion:
        if (!message.emotionPath().isEmpty()) {
            const QPixmap emotion = plat::Image::fromFile(message.emotionPath());
            // If the file cannot be loaded, emotionShown_ stays false and placeBubbleImage() draws
            // an ordinary bubble instead.
            if (!emotion.isNull()) {
                bubbleImageView_->setImage(emotion);
                bubbleImageView_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
                emotionShown_ = true;
            }
        }
        break;
    case TavoMessageMediaTypeLocalPosition:
        bubblePhotoImageView_->configureMessagePhoto(message.localPositionPhoto(), QString(), QString(),
                                                     message.bubbleMessageType());
        geolocationsLabel_->setText(message.geolocations());
        break;
    default:
        break;
    }
    // Sizes depend on the message, so new content always needs a new layout.
    setNeedsLayout();
}

// Needs a message, which layoutSubviews() has checked. A loaded emotion picture takes the place of
// the bubble and must not be drawn over; otherwise the bubble is drawn afresh at the size of the
// frame, so its corners and tail are not stretched.
void TavoMessageBubbleView::placeBubbleImage(const QRect& frame)
{
    bubbleImageView_->setFrame(frame);
    if (emotionShown_)
        return;
    // An emotion shown earlier in this view may have left the mode at ScaleAspectFit.
    bubbleImageView_->setContentMode(plat::ImageView::ContentMode::ScaleToFill);
    bubbleImageView_->setImage(TavoMessageBubbleFactory::bubbleImageViewForType(
        message_->bubbleMessageType(), 0, message_->messageMediaType(), frame.size()));
}

// Puts the length beside the bubble on its inner side: right of a received one, left of a sent
// one, with the text aligned towards the bubble. The width has to be settled first, since the
// position on the sent side is counted back from it.
void TavoMessageBubbleView::resetVoiceDurationLabelFrameWithBubbleFrame(const QRect& bubble)
{
    QRect frame = plat::View::frameOf(voiceDurationLabel_);
    // At least as wide as the length it shows ("60.0''").
    frame.setWidth(std::max(30, voiceDurationLabel_->sizeThatFits(QSize(100, frame.height())).width() + 2));
    const bool received = isReceived(*message_);
    frame.moveLeft(received ? bubble.x() + bubble.width() : bubble.x() - frame.width());
    voiceDurationLabel_->setFrame(frame);
    voiceDurationLabel_->setTextAlignment(received ? Qt::AlignLeft : Qt::AlignRight);
}

// Runs on each layout pass and derives all frames from bubbleFrame(), so a change of the view's
// width moves sent bubbles along with the right edge.
void TavoMessageBubbleView::layoutSubviews()
{
    if (!message_)
        return;
    const qint64 type = message_->messageMediaType();
    const QRect bubble = bubbleFrame();
    const bool received = isReceived(*message_);
    switch (type) {
    case TavoMessageMediaTypeText:
    case TavoMessageMediaTypeVoice:
    case TavoMessageMediaTypeEmotion: {
        placeBubbleImage(bubble);
        // The 34 points of padding are 10 + 14 + 10, with the extra 14 on the tail's side: a
        // received text starts 24 points in, a sent one 10 points in and ends 24 before the right
        // edge.
        const QRectF text(bubble.x() + 10 + (received ? 14 : 0), bubble.y() + 4, bubble.width() - 34,
                          bubble.height() - 10);
        displayTextView_->setFrame(text.toAlignedRect());
        if (animationVoiceImageView_) {
            QRect wave = plat::View::frameOf(animationVoiceImageView_);
            // Keeps the wave 20 points from the bubble's edge on the speaker's side.
            wave.moveTo(received ? bubble.x() + 20 : bubble.x() + bubble.width() - 20 - wave.width(), 17);
            animationVoiceImageView_->setFrame(wave);
        }
        resetVoiceDurationLabelFrameWithBubbleFrame(bubble);
        break;
    }
    case TavoMessageMediaTypePhoto:
    case TavoMessageMediaTypeVideo:
    case TavoMessageMediaTypeLocalPosition: {
        bubblePhotoImageView_->setFrame(QRect(bubble.x() - 2, 0, bubble.width(), bubble.height()));
        QRect play = plat::View::frameOf(videoPlayImageView_);
        // Centred in a rect that starts at 0, 0, because the play picture is a child of the photo
        // view and not of this one.
        play.moveCenter(QRect(QPoint(), bubble.size()).center());
        videoPlayImageView_->setFrame(play);
        // Also in the photo view's coordinates. A position bubble is 119 wide and 129 high here,
        // so the address gets x 11, y 82, 99 by 40, and ends 7 points above the bottom.
        geolocationsLabel_->setFrame(QRect(11, bubble.height() - 47, bubble.width() - 20, 40));
        break;
    }
    default:
        break;
    }
}
