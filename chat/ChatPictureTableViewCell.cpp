/*
 * Draws a chat row whose message is either a picture or a notice card, told apart by whether the
 * body parses as a JSON object. For a picture, roomOf decides from the message and the known
 * thumbnail header what can be shown, sizeOfRoom turns that into a size, and drawPicture lays out
 * the bubble and starts the load. pictureSizeOf runs the same two steps without a cell, so a row's
 * height and its drawing agree as long as the header's state has not changed in between. Cells are
 * reused, so each drawing resets what the other kind of row may have left. Presses and taps go on
 * to the delegate.
 */
#include "chat/ChatPictureTableViewCell.h"

#include "app/base/LoginUserUtil.h"
#include "emoji/ChatLog.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/PictureSizes.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

// A bare file name is not remote, and neither is a local path: "/a/b.jpg" has slashes but no
// "://".
bool isRemote(const QString& mediaPath)
{
    return mediaPath.split(QLatin1Char('/')).size() > 1 && mediaPath.contains(QLatin1String("://"));
}

// How a message's picture is shown, as far as its thumbnail file is known
// without touching it here (a received one is the sender's bytes: it may be
// slow, huge or a pipe; its header is read on the decoder's threads).
enum class Room {
    Waiting,   // the thumbnail's header is still being read
    Thumbnail, // the thumbnail, at its size
    Remote,    // no thumbnail on this phone: the picture from its address
    Failure,   // a thumbnail that is no picture, or nothing to show
};

// The order of the tests matters: an own picture still without files waits, then a thumbnail file
// wins, and only then is the address tried. `points` is written only when the thumbnail file
// exists, so callers may read it only for Room::Thumbnail.
Room roomOf(const ADTChatMessage& message, QSize* points)
{
    // One's own picture being sent before its files are made.
    if (message.m_isFromSelf == 1 && message.m_messageStatus == ADTChatMessage::kStatusSending
        && message.m_strMessageBody.isEmpty() && message.m_strMediaPath.isEmpty())
        return Room::Waiting;
    if (!message.m_strMessageBody.isEmpty()) {
        const QString path = ChatPictureTableViewCell::thumbnailPathOf(message);
        const auto stored = plat::PictureSizes::shared().storedSize(path);
        if (!stored)
            return Room::Waiting;
        // When the path is known to hold no file, the code falls through to the address below. A
        // file whose header gives no valid size is a Failure at once, even if the message has a
        // remote address.
        if (stored->isFile) {
            *points = plat::Image::pointSizeOfStored(path, stored->pixels);
            return points->isValid() ? Room::Thumbnail : Room::Failure;
        }
    }
    return isRemote(message.m_strMediaPath) ? Room::Remote : Room::Failure;
}

// What a thumbnail's room shows until its picture has been decoded: grey
// of the picture's shape.
QPixmap waitingRoom(QSize shape = QSize(1, 1))
{
    // A fitted strip can have a side of 0, which would make a null pixmap with nothing to fill;
    // 100 x 0 becomes 100 x 1 here.
    QPixmap grey(shape.expandedTo(QSize(1, 1)));
    grey.fill(QColor(226, 226, 226));
    return grey;
}

// `thumbnailPoints` is read for Room::Thumbnail alone, so an invalid size may be passed with the
// other rooms. Waiting and Remote take the full square because the picture's shape is not known
// yet.
QSize sizeOfRoom(Room room, QSize thumbnailPoints)
{
    switch (room) {
    case Room::Thumbnail:
        return ChatPictureTableViewCell::fittedSize(thumbnailPoints);
    case Room::Waiting:
    case Room::Remote:
        return QSize(ChatPictureTableViewCell::kMaxSide, ChatPictureTableViewCell::kMaxSide);
    case Room::Failure:
        break;
    }
    // A failed picture takes the failure image's own size, which is not fitted to the 100-point
    // limit.
    return plat::Image::pointSize(plat::Image::named(QStringLiteral("app_fail_image")));
}

// A body that is a JSON object (a notice card); nothing otherwise.
std::optional<QVariantMap> noticeOf(const QString& body)
{
    // A plain file name is not valid JSON and gives a null document, so the row is drawn as a
    // picture. A JSON array is no object either and ends the same way.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

} // namespace

ChatPictureTableViewCell::ChatPictureTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier,
                                                   QWidget* parent)
    : ChatBaseTableViewCell(style, reuseIdentifier, parent)
{
    m_bubbleBackGroundView = new plat::ImageView(contentView());
    m_bubbleBackGroundView->setUserInteractionEnabled(true);

    m_imageView = new ReceivedImageview(QRect(0, 0, 40, 40), m_bubbleBackGroundView);
    m_imageView->setDelegate(this);
    m_imageView->setCornerRadius(5);
    m_imageView->setClipsToBounds(true);
    m_imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    // Passing `this` as the context ends the connection with the cell. The notification names no
    // row, so whoever listens learns only that some chat picture was loaded.
    connect(m_imageView, &plat::RemoteImageView::imageLoaded, this, [] {
        plat::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("NotiChatImageLoadSuccess"));
    });

    m_notiTitleLab = new plat::Label(m_bubbleBackGroundView);
    m_notiTitleLab->setFont(plat::Font::systemFont(14));
    m_notiDescLab = new plat::Label(m_bubbleBackGroundView);
    m_notiDescLab->setFont(plat::Font::systemFont(12));
    m_notiDescLab->setTextColor(QColor(113, 113, 113));
    m_notiDescLab->setText(QStringLiteral("点击查看详情"));

    m_infoBtn = new plat::Button(m_bubbleBackGroundView);
    m_infoBtn->setBackgroundColor(Qt::transparent);
    m_infoBtn->addTarget([this] { infoBtnClicked(); });
}

namespace {

// The picture's own shape, at most 100 points a side.
QSize shapeFitted(const QSize& size)
{
    // The code passes the first test only when a side is over 100, and it divides by the longer
    // side, so the divisor is never 0. Multiplying before dividing keeps the integer result
    // useful: 400 x 300 gives 300 * 100 / 400 = 75, so 100 x 75. A 5000 x 7 picture gives 700 /
    // 5000 = 0, so 100 x 0.
    const int most = ChatPictureTableViewCell::kMaxSide;
    if (size.width() <= most && size.height() <= most)
        return size;
    if (size.width() >= size.height())
        return QSize(most, size.height() * most / size.width());
    return QSize(size.width() * most / size.height(), most);
}

} // namespace

// 100 x 0 is widened to 100 x 20, and 50 x 10 to 50 x 20. A 16 x 16 picture has no side of 20, so
// it stays as it is and is not blown up.
QSize ChatPictureTableViewCell::fittedSize(const QSize& size)
{
    QSize room = shapeFitted(size);
    if (std::max(room.width(), room.height()) >= kMinSide) {
        room.setWidth(std::max(room.width(), kMinSide));
        room.setHeight(std::max(room.height(), kMinSide));
    }
    return room;
}

// The path is only built, not checked. An empty body would name the upload folder itself, which is
// why roomOf tests the body first. Both parts go into one arg call, so a "%1" inside the body is
// not taken for a place marker.
QString ChatPictureTableViewCell::thumbnailPathOf(const ADTChatMessage& message)
{
    return QStringLiteral("%1/upload/%2").arg(plat::AppFolders::documents(), message.m_strMessageBody);
}

QSize ChatPictureTableViewCell::pictureSizeOf(const ADTChatMessage& message)
{
    QSize points;
    const Room room = roomOf(message, &points);
    return sizeOfRoom(room, points);
}

// Any slash counts as a complete address, so a local path passes unchanged too. An empty name
// would give the folder, so drawPicture tests for that before calling.
QString ChatPictureTableViewCell::fullPictureAddress(const QString& mediaPath)
{
    if (mediaPath.split(QLatin1Char('/')).size() > 1)
        return mediaPath;
    return QStringLiteral("%1/upload/%2").arg(plat::AppFolders::documents(), mediaPath);
}

QString ChatPictureTableViewCell::noticeField(const QVariantMap& notice, const QString& key)
{
    const QVariant value = notice.value(key);
    if (!value.isValid() || value.isNull())
        return {};
    // Whole numbers go through qint64 because QString::number on a double keeps six digits:
    // 1234567.0 would read "1.23457e+06". 2.5 stays "2.5".
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        return number == qint64(number) ? QString::number(qint64(number)) : QString::number(number);
    }
    return value.toString();
}

void ChatPictureTableViewCell::setValueDataWithMsg(ADTChatMessage& message)
{
    // The base class goes first, since both drawings place the bubble by its name label and
    // avatar. The notice's views are hidden next, and drawNotice alone shows them again.
    ChatBaseTableViewCell::setValueDataWithMsg(message);
    m_notiTitleLab->setHidden(true);
    m_notiDescLab->setHidden(true);
    m_infoBtn->setHidden(true);
    if (const auto notice = noticeOf(message.m_strMessageBody))
        drawNotice(*notice, message);
    else
        drawPicture(message);
}

void ChatPictureTableViewCell::drawNotice(const QVariantMap& notice, const ADTChatMessage& message)
{
    notice_ = true;
    m_notiTitleLab->setHidden(false);
    m_notiDescLab->setHidden(false);
    m_infoBtn->setHidden(false);
    // A notice is drawn as received, whoever sent it, and shows no send state.
    const int nameBottom = m_nameLab->frame().bottom() + 1;
    // In a group the bubble starts under the sender's name; in a one-to-one chat it is level with
    // the avatar.
    const int top = message.m_chatType == ADTChatMessage::kChatGroup ? nameBottom : m_headView->frame().y();
    m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_in_bg")));
    m_bubbleBackGroundView->setStretchCaps(17, 26);
    m_bubbleBackGroundView->setFrame(QRect(52, top, 168, 64));
    m_imageView->setPicture(plat::Image::named(QStringLiteral("msgNoti") + noticeField(notice, "msg_type")));
    m_imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    m_imageView->setNewFrame(QRect(17, 12, 40, 40));
    // A reused cell may still hold the last picture's address, which does not belong to this card.
    m_imageView->m_strImageUrl.clear();
    m_activiView->stopAnimating();
    m_activiView->setHidden(true);
    m_sendFailedIcon->setHidden(true);
    m_notiTitleLab->setText(noticeField(notice, "type"));
    m_notiTitleLab->setFrame(QRect(67, 12, 60, 20));
    m_notiDescLab->setFrame(QRect(67, 32, 100, 20));
    // The button covers the whole 168 x 64 bubble and is raised above the image and labels, so a
    // tap anywhere on the card reaches infoBtnClicked.
    m_infoBtn->setFrame(QRect(0, 0, 168, 64));
    m_infoBtn->raise();
}

// Works in three steps: choose the room, set the bubble and image frames for the sender's side,
// then load the thumbnail. Only the thumbnail has to wait for the last step; the other rooms get
// their picture in the switch.
void ChatPictureTableViewCell::drawPicture(const ADTChatMessage& message)
{
    notice_ = false;
    // A picture being prepared, or whose files could not be made, has
    // nothing to open.
    m_imageView->m_strImageUrl =
        message.m_strMediaPath.isEmpty() ? QString() : fullPictureAddress(message.m_strMediaPath);
    m_imageView->isLocationSnap = false;
    m_imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    QSize points;
    const Room room = roomOf(message, &points);
    const QSize size = sizeOfRoom(room, points);
    // These two belong to a thumbnail and are set again only in the last block, so a reused cell
    // must not carry them into another kind of room.
    m_imageView->setFailureImage({});
    m_imageView->m_origianPicturePath.clear();
    // Its decode takes turns by who sent it: a sender of many costly
    // pictures, whatever addresses they name, holds no other sender's.
    m_imageView->setRequester(message.m_isFromSelf == 1 ? LoginUserUtil::userId() : message.m_oppositeChaterId);
    switch (room) {
    case Room::Waiting:
        // Its thumbnail is asked for once its room has its size.
        m_imageView->setPlaceholderImage(waitingRoom());
        m_imageView->setPicture(waitingRoom());
        break;
    case Room::Remote:
        // No thumbnail on this phone: the picture itself, through the
        // downloader.
        m_imageView->setPlaceholderImage(plat::Image::named(QStringLiteral("app_fail_image")));
        // The room is a fixed square while the picture's shape is unknown, so it is fitted whole
        // instead of being cropped. This must come after the ScaleAspectFill set above.
        m_imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
        m_imageView->setImageURL(QUrl(message.m_strMediaPath));
        break;
    case Room::Failure:
        m_imageView->setPlaceholderImage(plat::Image::named(QStringLiteral("app_fail_image")));
        m_imageView->setPicture(plat::Image::named(QStringLiteral("app_fail_image")));
        break;
    case Room::Thumbnail:
        break;
    }
    const int w = size.width();
    const int h = size.height();
    // QRect::bottom() is y + height - 1, so 1 is added to get the edge: a label at y 10, 20 high,
    // gives 29 + 1 = 30.
    const int nameBottom = m_nameLab->frame().bottom() + 1;
    if (message.m_isFromSelf == 1) {
        m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_out_bg")));
        m_bubbleBackGroundView->setStretchCaps(13, 26);
        // The right edge stays at kScreenWidth - 51 whatever the width, so own bubbles line up. A
        // 100 x 75 room gives a bubble of 120 x 85 with an image view of 112 x 83 at (1, 1),
        // slightly larger than the room itself.
        m_bubbleBackGroundView->setFrame(QRect(plat::kScreenWidth - w - 71, m_headView->frame().y(), w + 20, h + 10));
        m_imageView->setNewFrame(QRect(1, 1, w + 12, h + 8));
        const int left = m_bubbleBackGroundView->frame().x();
        // The mark is 20 wide and starts 22 left of the bubble, which leaves a gap of 2. It is
        // placed in every state, so setMessageStatus can later show it without a layout.
        m_sendFailedIcon->setFrame(QRect(left - 22, nameBottom + 3, 20, 20));
        switch (message.m_messageStatus) {
        case ADTChatMessage::kStatusSending:
            m_sendFailedIcon->setHidden(true);
            m_activiView->setFrame(QRect(left - 22, nameBottom + 35, 10, 10));
            m_activiView->setHidden(false);
            m_activiView->startAnimating();
            break;
        case ADTChatMessage::kStatusFailed:
            m_sendFailedIcon->setHidden(false);
            m_activiView->stopAnimating();
            m_activiView->setHidden(true);
            break;
        default:
            m_sendFailedIcon->setHidden(true);
            m_activiView->stopAnimating();
            m_activiView->setHidden(true);
            break;
        }
    } else {
        const int top = message.m_chatType == ADTChatMessage::kChatGroup ? nameBottom : m_headView->frame().y();
        m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_in_bg")));
        m_bubbleBackGroundView->setStretchCaps(17, 26);
        m_bubbleBackGroundView->setFrame(QRect(52, top, w + 8, h + 1));
        m_imageView->setNewFrame(QRect(8, 0, w, h));
        // Send states belong to own messages; a reused cell may still show the spinner or mark of
        // one.
        m_activiView->stopAnimating();
        m_activiView->setHidden(true);
        m_sendFailedIcon->setHidden(true);
    }
    if (room == Room::Thumbnail) {
        // A picture thinner than its room keeps its shape inside it, a
        // margin either side, so all of a strip shows, never stretched.
        const bool thin = size != shapeFitted(points);
        // The two sizes differ only when fittedSize widened a side: 5000 x 7 has the shape 100 x 0
        // in a 100 x 20 room. The grey placeholder then takes the picture's shape as well, so it
        // fills the same strip; otherwise a single grey pixel is scaled to fill the room.
        if (thin)
            m_imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
        // Asked once its room has its size: decoded to cover it.
        m_imageView->setPlaceholderImage(thin ? waitingRoom(shapeFitted(points)) : waitingRoom());
        // A header that could be read does not promise a picture that decodes, so the failure
        // image is still needed here.
        m_imageView->setFailureImage(plat::Image::named(QStringLiteral("app_fail_image")));
        m_imageView->setImageURL(QUrl::fromLocalFile(thumbnailPathOf(message)));
        m_imageView->m_origianPicturePath = thumbnailPathOf(message);
    }
}

// Changes a row already on display without laying it out. The new state is kept in the cell's
// currentMsg_, which infoBtnClicked hands on; the message given to setValueDataWithMsg is not
// touched.
void ChatPictureTableViewCell::setMessageStatus(int status)
{
    m_activiView->stopAnimating();
    m_activiView->setHidden(true);
    currentMsg_.m_messageStatus = status;
    if (status == ADTChatMessage::kStatusFailed)
        m_sendFailedIcon->setHidden(false);
    else if (status == ADTChatMessage::kStatusDone)
        m_sendFailedIcon->setHidden(true);
}

// The view's address and the row's message change together, so a tap and the delegate see the same
// one. The address is stored as given, and the picture on show is not loaded again.
void ChatPictureTableViewCell::updatePicUrl(const QString& url)
{
    m_imageView->m_strImageUrl = url;
    currentMsg_.m_strMediaPath = url;
}

// Called by m_imageView, whose delegate is this cell; without a listener the press is dropped.
void ChatPictureTableViewCell::longPressedInReceivedImageview()
{
    if (ChatPictureTableViewCellDelegate* listener = m_delegate.get())
        listener->ChatPictureTableViewCellLongPressed(this);
}

void ChatPictureTableViewCell::onSeeCurrentImageIdBigPic(const QString& address)
{
    if (ChatPictureTableViewCellDelegate* listener = m_delegate.get())
        listener->onSeeCurrentImageIdBigPic(address);
}

void ChatPictureTableViewCell::infoBtnClicked()
{
    if (ChatPictureTableViewCellDelegate* listener = m_delegate.get())
        listener->onInfoBtnClicked(currentMsg_);
}
