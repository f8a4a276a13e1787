/*
 * Shows one message in one of two layouts, chosen by commandType when the view loads, so the
 * public fields have to be filled before then. A received message is drawn from those fields
 * alone; a sent one also requests its delivery list, whose answer fills nameDateArray and creates
 * or resizes the table below the message panel. Both layouts write their text through showContent,
 * which makes a closing link phrase tappable when url is set. A tap comes back through
 * shouldInteractWithURL, which presents the web page.
 */
#include "DetailParentViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/DetailParentTableViewCell.h"
#include "familyschool/ReceiveViewController.h"

#include "news/newWebViewController.h"

#include "services/CommunityClient.h"

#include "app/base/FontSizeUtil.h"
#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/Values.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {

const QString kLoginHint = QStringLiteral("请登录Qorvi手机客户端查看");
// Appended by createReceivedLayout and searched for by showContent; the link appears only while
// both use the same text.
const QString kLinkText = QStringLiteral("点击查看");
constexpr int kPanelTop = 74;
// Has to equal the 50 returned by heightForRowAtIndexPath, because the table's own height is
// computed from it.
constexpr int kRowHeight = 50;

// An empty result for any other kind makes createReceivedLayout leave out both the icon and the
// kind title.
QString kindIconName(const QString& msgType)
{
    if (msgType == QLatin1String("7"))
        return QStringLiteral("msgNoti2");
    if (msgType == QLatin1String("5"))
        return QStringLiteral("msgNoti3");
    if (msgType == QLatin1String("6"))
        return QStringLiteral("msgNoti4");
    if (msgType == QLatin1String("14"))
        return QStringLiteral("msgNoti10");
    return {};
}

} // namespace

DetailParentViewController::DetailParentViewController() = default;

// Translates the chat numbering into the codes used here, so a msg_type of 2 becomes "7". An
// unlisted number leaves msgType empty, and the message then shows no kind. url, msgid and
// receiveId are not filled here; a caller that wants the link or the reply screen sets them
// itself.
DetailParentViewController* DetailParentViewController::initWithInfo(const QVariantMap& info)
{
    auto* detail = new DetailParentViewController();
    switch (plat::intValue(plat::valueForKey(info, QStringLiteral("msg_type")))) {
    case 2:
        detail->msgType = QStringLiteral("7");
        break;
    case 3:
        detail->msgType = QStringLiteral("5");
        break;
    case 4:
        detail->msgType = QStringLiteral("6");
        break;
    case 10:
        detail->msgType = QStringLiteral("14");
        break;
    default:
        break;
    }
    detail->commandType = QStringLiteral("receive_box");
    detail->timestamp = plat::stringValue(plat::valueForKey(info, QStringLiteral("sendtime")));
    detail->content = plat::stringValue(plat::valueForKey(info, QStringLiteral("content")));
    detail->sendName = plat::stringValue(plat::valueForKey(info, QStringLiteral("senderName")));
    return detail;
}

QString DetailParentViewController::kindTitle(const QString& msgType)
{
    if (msgType == QLatin1String("7"))
        return QStringLiteral("通知");
    if (msgType == QLatin1String("5"))
        return QStringLiteral("评语");
    if (msgType == QLatin1String("6"))
        return QStringLiteral("成绩");
    if (msgType == QLatin1String("14"))
        return QStringLiteral("作业");
    return {};
}

void DetailParentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("信息详情"));
    nameDateArray.clear();
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    CreatShowView();
}

void DetailParentViewController::CreatShowView()
{
    if (commandType == QLatin1String("receive_box"))
        createReceivedLayout();
    else
        createSentLayout();
}

void DetailParentViewController::createReceivedLayout()
{
    const int width = view()->width();
    showBgView = new plat::View(QRect(0, kPanelTop, width, 80), view());
    showBgView->setBackgroundColor(plat::Color::white());

    const QString icon = kindIconName(msgType);
    if (!icon.isEmpty()) {
        kindIcon = new plat::ImageView(QRect(10, 20, 40, 40), showBgView);
        kindIcon->setImage(plat::Image::named(icon));
        kindLabel = new plat::Label(QRect(60, 5, 200, 20), showBgView);
        kindLabel->setFont(plat::Font::systemFont(14));
        kindLabel->setText(kindTitle(msgType));
    }
    senderLabel = new plat::Label(QRect(60, 25, width - 70, 30), showBgView);
    senderLabel->setFont(plat::Font::systemFont(13));
    senderLabel->setText(QStringLiteral("发件人：") + sendName);
    timeLabel = new plat::Label(QRect(60, 40, width - 70, 50), showBgView);
    timeLabel->setFont(plat::Font::systemFont(14));
    timeLabel->setNumberOfLines(0);
    timeLabel->setText(QStringLiteral("时间：") + timestamp);

    // QRect::bottom() is top + height - 1, hence the + 1: the header panel ends at 74 + 80 = 154,
    // and the gap of 10 puts the text panel at 164.
    const int panelTop = showBgView->frame().bottom() + 1 + 10;
    auto* contentPanel = new plat::View(QRect(0, panelTop, width, view()->height() - panelTop), view());
    contentPanel->setBackgroundColor(plat::Color::white());
    bigContentLabel = new plat::TextView(QRect(10, 5, width - 20, contentPanel->height() - 20), contentPanel);
    bigContentLabel->setEditable(false);
    bigContentLabel->setFont(plat::Font::systemFont(13));
    bigContentLabel->setTextColor(plat::Color::darkGray());
    bigContentLabel->setDelegate(this);

    // The hint is cut out wherever it stands and the link phrase goes to the very end, because
    // showContent links the last characters of the text. "AB" followed by the hint becomes
    // "AB,点击查看".
    if (!content.isEmpty() && content.contains(kLoginHint)) {
        QString withoutHint = content;
        withoutHint.remove(kLoginHint);
        content = withoutHint + QStringLiteral(",") + kLinkText;
    }
    showContent();
}

void DetailParentViewController::createSentLayout()
{
    const int width = view()->width();
    // Measured with the same font and width as the text view below, since h sizes both it and the
    // panel. With h = 32 the panel is 92 high and the text view runs from 35 to 87 inside it,
    // which leaves 5 at the bottom.
    const int h = int(FontSizeUtil::sizeOfString(content, plat::Font::systemFont(13), width - 30).height());
    showBgView = new plat::View(QRect(0, kPanelTop, width, h + 60), view());
    showBgView->setBackgroundColor(plat::Color::white());
    timeLabel = new plat::Label(QRect(10, 5, 200, 30), showBgView);
    timeLabel->setTextColor(plat::Color::lightGray());
    timeLabel->setFont(plat::Font::systemFont(13));
    timeLabel->setText(timestamp);
    bigContentLabel = new plat::TextView(QRect(15, timeLabel->frame().bottom() + 1, width - 30, h + 20), showBgView);
    bigContentLabel->setEditable(false);
    bigContentLabel->setFont(plat::Font::systemFont(13));
    bigContentLabel->setTextColor(plat::Color::darkGray());
    bigContentLabel->setDelegate(this);
    showContent();
    // Comes last because the answer places the table below showBgView, which has to have its final
    // height by then.
    HttpRequest();
}

void DetailParentViewController::showContent()
{
    bigContentLabel->setText(content);
    // Without an address the phrase stays plain text. The range is counted back from the end, so
    // the phrase is expected to close the text: in a text of 20 characters the four-character
    // phrase is linked from position 16.
    if (content.contains(kLinkText) && !url.isEmpty() && content.size() >= kLinkText.size()) {
        const int length = int(kLinkText.size());
        bigContentLabel->addLink(plat::Range{int(content.size()) - length, length}, QUrl(url),
                                 plat::Font::systemFont(14));
    }
}

void DetailParentViewController::HttpRequest()
{
    // The answer can arrive after this screen is destroyed; the QPointer is null by then and the
    // callback returns before it touches a member.
    QPointer<DetailParentViewController> self(this);
    CommunityClient::sharedClient().getSendPeopleList(
        msgid, timestamp,
        [self](const std::optional<QList<sendItem>>& items, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            if (error) {
                self->recipientsFailed();
                return;
            }
            // Neither an error nor a list leaves the screen as it is, whereas an empty list goes
            // on and replaces the rows with none.
            if (!items)
                return;
            // The order matters: reloadData inside CreatShowNameTableView reads the new rows, and
            // that call also guarantees that nameTableView exists before it is handed to
            // LoadFailureNotice.
            self->nameDateArray = *items;
            self->CreatShowNameTableView();
            LoadFailureNotice::clear(self->nameTableView);
        });
}

void DetailParentViewController::CreatShowNameTableView()
{
    const int top = showBgView->frame().bottom() + 1 + 10;
    // Up to the limit the table is exactly as tall as its rows; beyond it, it takes the rest of
    // the view and scrolls. In a view 480 high, 6 rows give a height of 300 and a seventh makes
    // the table reach the bottom.
    const int limit = view()->height() == 480 ? 6 : 8;
    const int rows = int(nameDateArray.size());
    const int height = rows > limit ? view()->height() - top : rows * kRowHeight;
    // The table is created once and only resized afterwards, so a repeated answer does not stack a
    // second table over the first.
    if (!nameTableView) {
        nameTableView =
            new plat::TableView(QRect(0, top, view()->width(), height), plat::TableViewStyle::Plain, view());
        nameTableView->setDataSource(this);
        nameTableView->setDelegate(this);
    } else {
        nameTableView->setFrame(QRect(0, top, view()->width(), height));
    }
    nameTableView->reloadData();
}

void DetailParentViewController::recipientsFailed()
{
    // Makes sure there is a table even if no list has arrived yet. With no rows its height comes
    // out as 0, which is why the empty case below stretches it.
    CreatShowNameTableView();
    const bool empty = nameDateArray.isEmpty();
    if (empty) {
        // The list reaches the bottom so the text has the space it would fill.
        const int top = nameTableView->frame().top();
        nameTableView->setFrame(QRect(0, top, view()->width(), view()->height() - top));
    }
    LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), view(), empty ? nameTableView : nullptr);
}

int DetailParentViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(nameDateArray.size());
}

plat::TableViewCell* DetailParentViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                       const plat::IndexPath& indexPath)
{
    auto* cell = new DetailParentTableViewCell(plat::TableViewCellStyle::Default, QStringLiteral("Cell222"));
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset(0);
    // value() gives a default sendItem for a row outside the list, where operator[] would require
    // a valid index.
    cell->timeLable->setText(nameDateArray.value(indexPath.row).receiver);
    cell->sendLable->setText(QStringLiteral("发送成功"));
    return cell;
}

bool DetailParentViewController::shouldInteractWithURL(plat::TextView*, const QUrl& link, const plat::Range&)
{
    auto* page = new newWebViewController();
    page->webUrl = link.toString();
    page->subTitle = kindTitle(msgType);
    page->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
    presentViewController(page, false);
    // The page has been presented above, so false tells the text view not to open the link itself.
    return false;
}

// Passes on receiveId and msgid as they stand; initWithInfo fills neither, so they have to be set
// before this runs.
void DetailParentViewController::receiveButtonClick()
{
    auto* reply = new ReceiveViewController();
    reply->sendName = sendName;
    reply->receiveId = receiveId;
    reply->msgid = msgid;
    pushOrDelete(this, reply);
}
