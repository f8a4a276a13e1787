/*
 * Draws one conversation row from a ConversationRow. setValueData is the entry point: it turns the
 * row into texts through the static helpers badgeText, titleText, previewText and timeText, hands
 * them to the subviews built once in the constructor, and asks for a new layout. The helpers use
 * nothing but their arguments, so they can be called without a cell. layoutSubviews then places
 * the parts from the current width and the measured badge text. applyRowLook is shared with
 * MessageTableViewCell, which keeps both kinds of row alike.
 */
#include "im/MessageCenterTableviewCell.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/ClassIconImageView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QUrl>

namespace {

constexpr int kRowHeight = 60;
constexpr int kAvatar = 40;
// The avatar ends at 10 + 40 = 50, so the texts start 10 after it.
constexpr int kTextLeft = 60;
constexpr int kTimeWidth = 80;

QString withSender(const QString& sender, const QString& what)
{
    // The two-argument arg() fills both places in one pass, so a "%2" typed in a sender's name is
    // not replaced by the message. Without a sender the text stands alone, with no colon.
    return sender.isEmpty() ? what : QStringLiteral("%1:%2").arg(sender, what);
}

// What a message of a content type says without its body.
QString placeholderOf(int contentType)
{
    switch (contentType) {
    case ADTChatMessage::kContentPicture:
        return QStringLiteral("[图片]");
    case ADTChatMessage::kContentVoice:
        return QStringLiteral("[语音]");
    case 6:
        return QStringLiteral("[位置]");
    // Other types have no placeholder. In a group the sender is still put in front by previewText,
    // so a message from "Li" then reads "Li:".
    default:
        return {};
    }
}

} // namespace

MessageCenterTableviewCell::MessageCenterTableviewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    applyRowLook(this);
    plat::View* content = contentView();

    // The avatar keeps its taps: a tap on it opens nothing. Its button
    // covers only the picture inside the ring, so the ring takes its own.
    m_headView = new ClassIconImageView(QRect(10, 10, kAvatar, kAvatar), content);
    m_headView->addTapHandler([] {});

    m_name = new plat::Label(content);
    m_name->setFont(plat::Font::systemFont(16));
    m_name->setTextColor(plat::Color::black());
    m_name->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);

    m_time = new plat::Label(content);
    m_time->setFont(plat::Font::systemFont(12));
    m_time->setTextColor(plat::Color::lightGray());
    m_time->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_content = new labelInHomeworkCell(QRect(), content);
    m_content->setFont(plat::Font::systemFont(13));
    m_content->setTextColor(plat::Color::gray());
    m_content->setLineSpacing(0);
    // A tap on the preview selects the row.
    m_content->setUserInteractionEnabled(false);

    m_badge = new plat::Label(content);
    m_badge->setFont(plat::Font::systemFont(11));
    m_badge->setTextColor(plat::Color::white());
    m_badge->setBackgroundColor(plat::Color::red());
    m_badge->setTextAlignment(Qt::AlignCenter);
    m_badge->setCornerRadius(8);
    m_badge->setClipsToBounds(true);
    m_badge->setUserInteractionEnabled(false);
    m_badge->hide();
}

QString MessageCenterTableviewCell::badgeText(qint64 unread)
{
    // An empty text is also the sign for setValueData to hide the badge. A count of 99 gives "99"
    // and 100 gives "99+".
    if (unread <= 0)
        return {};
    return unread < 100 ? QString::number(unread) : QStringLiteral("99+");
}

QString MessageCenterTableviewCell::timeText(const QString& storedTime)
{
    // Read as a whole rather than by character positions, so a short or
    // otherwise formed text shows nothing instead of being cut wrongly. The
    // text is a wall-clock reading: it is shown as stored, read in no time
    // zone, so an hour the machine's zone skips (a daylight-saving gap)
    // still shows.
    const QString text = storedTime.trimmed();
    // The size is tested first, so at(10) is within the text. The character at 10 is tested here
    // because the two parses below skip it: a "T" between date and time is refused.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    // Month and day lose their leading zeros while the time keeps them: "2024-03-05 09:07:00"
    // becomes "3-5 09:07".
    return QStringLiteral("%1-%2 %3").arg(date.month()).arg(date.day()).arg(time.toString(QStringLiteral("HH:mm")));
}

QString MessageCenterTableviewCell::titleText(const ConversationRow& row)
{
    const ADTChatMessage& msg = row.message;
    const QString stored = msg.m_chatType == ADTChatMessage::kChatGroup ? row.groupName : row.memberName;
    // With no stored name, for a group as for a person, the name carried by the message itself is
    // used.
    return stored.isEmpty() ? msg.m_strOppositeSideName : stored;
}

QString MessageCenterTableviewCell::previewText(const ConversationRow& row)
{
    const ADTChatMessage& msg = row.message;
    // A notice card shows its title, whatever the chat and content type.
    if (ADTChatMessage::isJsonBody(msg.m_strMessageBody)) {
        const QJsonDocument card = QJsonDocument::fromJson(msg.m_strMessageBody.toUtf8());
        // The title is read from the card's "type" entry. A body that does not parse to an object
        // leaves a null value here, which is neither string nor number, so the preview is empty.
        const QJsonValue type = card.isObject() ? card.object().value(QStringLiteral("type")) : QJsonValue();
        return type.isString() ? type.toString() : type.isDouble() ? QString::number(type.toDouble()) : QString();
    }
    const bool fromOther = msg.m_chatType == ADTChatMessage::kChatGroup && !msg.m_isFromSelf;
    const QString what =
        msg.m_contentType == ADTChatMessage::kContentText ? msg.m_strMessageBody : placeholderOf(msg.m_contentType);
    // The sender's name goes before messages that others wrote in a group. Own messages, single
    // chats and type 6 show the bare text.
    if (!fromOther || msg.m_contentType == 6)
        return what;
    return withSender(row.memberName, what);
}

void MessageCenterTableviewCell::analyze(const QString& text)
{
    m_content->analyze(text);
}

void MessageCenterTableviewCell::setValueData(const ConversationRow& row)
{
    const ADTChatMessage& msg = row.message;
    m_currentMsg = msg;

    const QString badge = badgeText(row.unread);
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());

    m_name->setText(titleText(row));
    if (msg.m_chatType == ADTChatMessage::kChatGroup) {
        // setNewImage receives its picture as a QVariant: a ready image for a group, and an
        // address with the name of a fallback picture for a person.
        m_headView->setNewImage(QVariant::fromValue(plat::Image::named(QStringLiteral("ah_group_default"))), 1,
                                QString());
    } else {
        const int inset = msg.m_contentType == ADTChatMessage::kContentVoice || msg.m_contentType == 6 ? 1 : 0;
        m_headView->setNewImage(QUrl(LoginUserUtil::imageOfUserWith(msg.m_oppositeChaterId)), inset,
                                QStringLiteral("avatar_0.png"));
    }
    analyze(previewText(row));
    m_time->setText(timeText(msg.m_strTime));
    // The badge's width depends on its text, so new values need a new layout even when the cell's
    // size is unchanged.
    setNeedsLayout();
}

void MessageCenterTableviewCell::layoutSubviews()
{
    plat::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    m_time->setFrame(QRect(w - kTimeWidth - 10, 10, kTimeWidth, 20));
    // In a row 375 wide the time starts at 285 and the name gets 375 - 60 - 80 - 14 = 221, ending
    // at 281, 4 before the time. The max keeps the width from going negative in a very narrow row.
    m_name->setFrame(QRect(kTextLeft, 10, std::max(0, w - kTextLeft - kTimeWidth - 14), 20));
    m_content->setFrame(QRect(kTextLeft, 10 + 20 + 4, std::max(0, w - kTextLeft - 10), 16));
    // At least as wide as high, so with the corner radius of 8 a single digit sits in a circle;
    // longer texts widen it to a pill.
    const int badgeWidth = std::max(16, m_badge->sizeThatFits(QSize(60, 16)).width() + 8);
    // Subtracting half the width keeps the middle at x = 48, near the avatar's right edge at 50,
    // whatever the count: a badge 16 wide starts at 40, one 28 wide at 34.
    m_badge->setFrame(QRect(10 + kAvatar - badgeWidth / 2 - 2, 4, badgeWidth, 16));
    m_badge->raise();
}

QColor MessageCenterTableviewCell::lineColor()
{
    return QColor::fromRgbF(0.933f, 0.933f, 0.933f);
}

// Static and taking the base cell type, so that cells of another class can be given the same look,
// as MessageTableViewCell does in its constructor.
void MessageCenterTableviewCell::applyRowLook(plat::TableViewCell* cell)
{
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset(0);
    cell->setSeparator(true, lineColor());
    cell->contentView()->setBackgroundColor(plat::Color::white());
}
