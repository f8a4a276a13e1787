/*
 * Lets the user write a message, pick its recipients and send it. The picks are read from the
 * lists idArray and NameArray in Global: viewWillAppear turns them into connectLabel, which
 * onUpload sends, and into the visible recipients line. viewWillDisappear empties the shared
 * lists, so whatever should count as picked must be put there while this page is away.
 */
#include "familyschool/SendMessageViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/ContactViewController.h"
#include "familyschool/SubParentViewController.h"

#include "app/base/Global.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

// A null list counts as nobody picked, so callers need no check of their own.
QStringList listOf(const std::shared_ptr<QStringList>& list)
{
    return list ? *list : QStringList();
}

} // namespace

SendMessageViewController::SendMessageViewController() = default;

// With two or more entries, "7,Li" and "8,Wu" give "7,8", but "7,Li" alone stays "7,Li". An empty
// list gives an empty string, because value(0) does not fail out of range.
QString SendMessageViewController::joinedPicks(const QStringList& entries)
{
    if (entries.size() < 2)
        return entries.value(0);
    QStringList parts;
    for (const QString& entry : entries)
        parts << entry.section(QLatin1Char(','), 0, 0);
    return parts.join(QLatin1Char(','));
}

QString SendMessageViewController::recipientsText(const QStringList& names)
{
    // The first arg call fills three places at once and leaves %4 for the count: A, B, C and D
    // give "A,B,C等4人". Names are put in whole here, not cut at a comma.
    if (names.size() >= 4)
        return QStringLiteral("%1,%2,%3等%4人").arg(names.at(0), names.at(1), names.at(2)).arg(names.size());
    const QString joined = joinedPicks(names);
    return joined.isEmpty() ? QStringLiteral("无收件人") : joined;
}

void SendMessageViewController::viewDidLoad()
{
    setUpPage(barButton(QStringLiteral("icon_sms_history_normal"), [this] { messageList(); }));
    const int width = view()->width();

    showView = new plat::View(QRect(0, 10, width, 50), view());
    showView->setBackgroundColor(plat::Color::white());
    receiveLabel = new plat::Label(QRect(10, 0, width - 60, 50), showView);
    receiveLabel->setTextColor(plat::Color::gray());
    receiveLabel->setFont(plat::Font::systemFont(13));
    // Two lines, so that long names still leave the count in view.
    receiveLabel->setNumberOfLines(2);
    receiveLabel->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);
    receiveLabel->setText(QStringLiteral("无收件人"));
    peopleButton = new plat::Button(QRect(width - 45, 7, 36, 36), showView);
    peopleButton->setImage(plat::Image::named(QStringLiteral("group1")));
    peopleButton->addTarget([this] { peopleClick(); });

    // QRect::bottom() is the last row inside the frame, hence the + 1: 10 + 50 - 1 = 59, and the
    // text area starts at 70, ten below the panel.
    plat::View* textArea = addTextArea(showView->frame().bottom() + 1 + 10);

    sendButton = new plat::Button(QRect((width - 100) / 2, textArea->frame().bottom() + 1 + 30, 100, 40), view());
    sendButton->setTitle(QStringLiteral("发送短信"));
    sendButton->setTitleColor(plat::Color::white());
    sendButton->setBackgroundColor(plat::Color::rgb(36, 181, 253));
    sendButton->setCornerRadius(5);
    sendButton->addTarget([this] { onUpload(); });
}

void SendMessageViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    const Global& picks = Global::shareInstance();
    // Rebuilt from the shared lists at each appearance, never added to, so earlier recipients do
    // not carry over.
    connectLabel = joinedPicks(listOf(picks.idArray));
    receiveLabel->setText(recipientsText(listOf(picks.NameArray)));
}

void SendMessageViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    Global& picks = Global::shareInstance();
    // New lists are put in place instead of clearing the old ones, so a holder of an old pointer
    // keeps its entries.
    picks.idArray = std::make_shared<QStringList>();
    picks.NameArray = std::make_shared<QStringList>();
    picks.BoolTotal = false;
}

void SendMessageViewController::peopleClick()
{
    auto* picker = new ContactViewController();
    picker->sendType = sendType;
    pushOrDelete(this, picker);
}

void SendMessageViewController::messageList()
{
    auto* box = new SubParentViewController();
    box->setQueryType(queryType);
    box->setCommandType(commandType);
    box->setSendType(sendType);
    box->setHidesBottomBarWhenPushed(true);
    pushOrDelete(this, box);
}

void SendMessageViewController::onUpload()
{
    // The text is checked before the recipients; if either check fails, nothing is sent and the
    // page stays as it is.
    if (!checkTextFilled())
        return;
    if (connectLabel.isEmpty()) {
        showMsg(QStringLiteral("联系人不能为空，请选择！"));
        return;
    }
    send(sendType, connectLabel, QStringLiteral("0"), sendButton);
}
