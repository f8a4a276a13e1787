#pragma once

#include "chat/ChatBaseTableViewCell.h"
#include "chat/ReceivedImageview.h"

#include <QVariantMap>

class ChatPictureTableViewCell;

class ChatPictureTableViewCellDelegate {
public:
    virtual ~ChatPictureTableViewCellDelegate() = default;
    virtual void ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell* cell) {}
    // A tap on a notice card: the row's message.
    virtual void onInfoBtnClicked(const ADTChatMessage& message) {}
    // A tap on a picture: the full picture's address.
    virtual void onSeeCurrentImageIdBigPic(const QString& address) {}
};

// The bubble row of a picture ("PICTURE_CELL"), and of a notice card (a
// message whose body is a JSON object: its kind as title, "点击查看详情",
// the whole card one button).
//
// A picture shows its thumbnail (Documents/upload/<body>), fitted to at
// most 100 points. Nothing of that file is read on the main thread: a grey
// room of 100 x 100 until its header has been read on the decoder's threads
// (PictureSizes, which tells when, so the chat lays the row out again),
// then a grey room of its size until it has been decoded off the main
// thread (kept by the image downloader, so a row laid out again shows it at
// once), "app_fail_image" when it gives no picture; without a thumbnail
// file a remote picture comes from the image downloader, fitted into the
// same 100 x 100 room, and anything else shows "app_fail_image". An own
// picture shows the spinner while it is sent and the failed mark when it
// failed.
class ChatPictureTableViewCell : public ChatBaseTableViewCell, public ReceivedImageviewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 100;
    // The shortest side of a room: a thin strip (a 5000 x 7 picture fits in
    // 100 x 0) still shows its colours and can be tapped.
    static constexpr int kMinSide = 20;

    explicit ChatPictureTableViewCell(plat::TableViewCellStyle style = plat::TableViewCellStyle::Default,
                                      const QString& reuseIdentifier = QStringLiteral("PICTURE_CELL"),
                                      QWidget* parent = nullptr);

    void setValueDataWithMsg(ADTChatMessage& message) override;
    // 1 sent, -1 failed (other states leave the mark); the spinner stops.
    void setMessageStatus(int status) override;
    // The own picture's upload finished at this address.
    void updatePicUrl(const QString& url);
    void setM_delegate(ChatPictureTableViewCellDelegate* delegate) { m_delegate = delegate; }

    void longPressedInReceivedImageview() override;
    void onSeeCurrentImageIdBigPic(const QString& address) override;
    void infoBtnClicked();

    // Whether the row shows a notice card.
    bool isNotice() const { return notice_; }

    // The room the picture of a message takes in its bubble (the row's
    // height follows it): its thumbnail's size as far as it is known yet.
    static QSize pictureSizeOf(const ADTChatMessage& message);
    // The message's thumbnail file.
    static QString thumbnailPathOf(const ADTChatMessage& message);
    // Scales a picture whose longer side passes 100 down to 100; a side
    // that comes out under 20 (the other at least 20) is widened to 20, and
    // the picture keeps its shape in that room, a margin either side.
    static QSize fittedSize(const QSize& size);
    // The address a tap hands on: a remote address unchanged, a file name
    // as its path in Documents/upload.
    static QString fullPictureAddress(const QString& mediaPath);
    // A notice body's field as text ("" for a missing or null key).
    static QString noticeField(const QVariantMap& notice, const QString& key);

    plat::ImageView* m_bubbleBackGroundView = nullptr;
    ReceivedImageview* m_imageView = nullptr;
    plat::Label* m_notiTitleLab = nullptr;
    plat::Label* m_notiDescLab = nullptr;
    plat::Button* m_infoBtn = nullptr;

private:
    void drawNotice(const QVariantMap& notice, const ADTChatMessage& message);
    void drawPicture(const ADTChatMessage& message);

    bool notice_ = false;
    plat::WeakDelegate<ChatPictureTableViewCellDelegate> m_delegate;
};
