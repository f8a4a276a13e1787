#include "FeedTest.h"

#include "feed/GGFullscreenImageViewController.h"
#include "feed/audioPlayButton.h"
#include "feed/dongtaiTableViewCell.h"
#include "feed/dongtaiTableViewController.h"
#include "tests/support/WindowClicks.h"

#include "app/base/NotificationKeys.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/SpeCommonTableView.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCropperViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Snapshot.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <cmath>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Draws a plain picture whose middle half is darker. At 120 by 90 the dark part starts at (30, 22)
// and is 60 by 45, so a point near the edge still has the given colour. Tests also recognise a
// downloaded picture by its size.
QByteArray picture(QColor color, int w = 120, int h = 90)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), color.darker(160));
    // The painting is ended before the image is saved, so that the PNG holds the finished picture.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A list reply: the teacher's item with everything, a parent's text, and a
// teacher's item without anything.
QByteArray listReply(const QString& base, int first = 31)
{
    // %1 is the server's address and %2 to %4 are ids counting down from `first`: 31 gives 31, 30
    // and 29, while 41 gives 41, 40 and 39. Two such lists share no id, so the first id tells
    // which reply is on screen. The string is raw, so \n and \" reach the JSON parser as escapes.
    // The first content has blanks around it on purpose, since cells trim their text.
    const QString text = QStringLiteral(R"({"result":1,"dynamicList":[
      {"id":%2,"sender_id":"4711","sender_name":"王芳","content":"  今天的春游活动圆满结束，孩子们玩得很开心！🌸🌿 大家辛苦了。\n",
       "image_attachment":"%1p/1.png,%1p/2.png,%1p/3.png","audio_attachment":"%1v/clip.spx","audio_length":"7\"",
       "update_time":"2024-05-06 18:20:11","user_avatar":"%1p/head.png","like_flag":1,
       "praiseList":[{"praiseuser_id":5001,"sender_nickname":"李明家长"},{"praiseuser_id":5002,"sender_nickname":"张雨家长"}],
       "commentList":[{"comment_id":1,"sender_id":5001,"content":"谢谢老师的照片！","sender_nickname":"李明家长"},
                      {"comment_id":2,"sender_id":5003,"content":"孩子回家讲了一晚上，特别开心😀","sender_nickname":"陈曦家长"}]},
      {"id":%3,"sender_id":"limingjz","sender_name":"李明家长","content":"周末带孩子去科技馆，收获满满。",
       "update_time":"2024-05-05 09:02:45","like_flag":0},
      {"id":%4,"sender_id":"4711","sender_name":"王芳","content":"","update_time":"2024-05-04 08:00:00"}]})")
                             .arg(base)
                             .arg(first)
                             .arg(first - 1)
                             .arg(first - 2);
    return text.toUtf8();
}

// Keeps the screen under test in `feed` and its navigation stack in `nav`; both change with each
// open(). The pager helper returns its result through a parameter because ASSERT macros need a
// function returning void, and its callers wrap it in ASSERT_NO_FATAL_FAILURE so that they stop
// when it fails.
class FeedListTest : public FeedTest {
protected:
    // The list loaded, the first item's third picture tapped: the pager it presents.
    void openThirdPictureOfFirstItem(GGFullscreenImageViewController*& pager)
    {
        open();
        ASSERT_TRUE(loaded());
        ASSERT_TRUE(row(0)->imagebuttonlist[2]->tap());
        pager = qobject_cast<GGFullscreenImageViewController*>(feed->presentedViewController());
        ASSERT_NE(pager, nullptr);
    }
    void SetUp() override
    {
        FeedTest::SetUp();
        server.on("GET", "/p/1.png", StandInReply::text(picture(QColor(120, 180, 90)), "image/png"));
        server.on("GET", "/p/2.png", StandInReply::text(picture(QColor(90, 140, 210)), "image/png"));
        server.on("GET", "/p/3.png", StandInReply::text(picture(QColor(230, 160, 60)), "image/png"));
        server.on("GET", "/p/head.png", StandInReply::text(picture(QColor(200, 90, 90), 60, 60), "image/png"));
        // The same three items answer whatever page size is asked for, so tests of paging look at
        // the request fields and not at the length of the list.
        server.onCommand("getDynamicList", StandInReply::json(listReply(server.baseUrl())));
    }

    // The default user "4711" is also the sender of the first and third items in the canned list.
    // Both values are set before show(), which sets off the loading.
    dongtaiTableViewController* open(const QString& type = "0", const QString& user = "4711")
    {
        feed = new dongtaiTableViewController();
        feed->setUserimid(user);
        feed->setMyType(type);
        nav = show(feed);
        return feed;
    }
    // A first appearance sends two list requests. Waiting for just one would let the second answer
    // replace the cells while a test is already using them. The size of 3 fits the canned list; a
    // test with another list needs its own wait.
    bool loaded(int requests = 2)
    {
        return waitUntil([&] {
            return server.requestsOf("getDynamicList").size() >= requests && feed->dynlist().size() == 3
                   && row(0) != nullptr;
        });
    }
    // The row's cell, scrolled into view.
    dongtaiTableViewCell* row(int index)
    {
        // An index past the end gives null, so a wait can poll row() while the table is still
        // empty.
        if (index >= feed->tableView->numberOfRowsInSection(0))
            return nullptr;
        const plat::IndexPath path = plat::IndexPath::forRow(index, 0);
        const QRect rowRect = feed->tableView->rectForRowAtIndexPath(path);
        // The visible part in the table's content coordinates, the same ones rectForRowAtIndexPath
        // uses.
        const QRect shown(feed->tableView->contentOffset(), feed->tableView->size());
        // Scrolls when the row has no cell or is not wholly visible. A row taller than the table
        // never fits inside `shown`, so it is brought to the top on each call.
        if (!feed->tableView->cellForRowAtIndexPath(path) || !shown.contains(rowRect)) {
            feed->tableView->scrollToRowAtIndexPath(path, plat::TableViewScrollPosition::Top, false);
            // Lays the table out at the new offset now, so that the lookup below finds the cell
            // without waiting for the event loop.
            feed->tableView->layoutIfNeeded();
        }
        return qobject_cast<dongtaiTableViewCell*>(
            feed->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(index, 0)));
    }
    // Waits until the list request count reaches n; answers the n-th.
    testsupport::StandInRequest listRequest(int n)
    {
        EXPECT_TRUE(waitUntil([&] { return server.requestsOf("getDynamicList").size() >= n; })) << n;
        // value() gives an empty request when there are fewer than n, so after a failed wait the
        // field checks of the test fail instead of reading past the end of the list.
        return server.requestsOf("getDynamicList").value(n - 1);
    }

    dongtaiTableViewController* feed = nullptr;
    plat::NavigationController* nav = nullptr;
};

// The lowest contrast of white text over the picture within `region`
// (1 = invisible, 21 = white on black); readable text needs 4.5.
double lowestContrastWithWhite(const QImage& picture, const QRect& region)
{
    // Turns an sRGB channel of 0 to 255 into linear light: 0 stays 0, 255 becomes 1, and a middle
    // grey of 128 comes to about 0.22.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // 21 is the highest contrast there is, 1.05 / 0.05 for black, so any lighter pixel lowers it.
    // The region has to lie inside the picture, which the caller ensures by intersecting the two.
    double lowest = 21;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const double luminance = 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
            // White has luminance 1, hence 1.05 on top. The limit of 4.5 is met as long as the
            // pixel's luminance is at most 1.05 / 4.5 - 0.05, about 0.18.
            lowest = std::min(lowest, 1.05 / (luminance + 0.05));
        }
    return lowest;
}

// An item with just a text; the other fields keep their defaults, so a test adds what it wants to
// measure.
dynamicmsg item(const QString& content = QString())
{
    dynamicmsg m;
    m.content = content;
    return m;
}

} // namespace

// Pulling the footer adds 8 to the page size, giving 8, 16 and 24, and a reload asks for the size
// reached. A pull on the header asks for 8 but does not forget the larger size: the reload after
// it asks for 24 again.
TEST_F(FeedListTest, ListsPagesOfEightThatGrowAndReloadAtTheCurrentSize)
{
    open();
    EXPECT_EQ(feed->title(), "班级动态");
    ASSERT_TRUE(loaded());
    // First appearance: the base screen's pull-down and the appearance's reload.
    for (int n = 1; n <= 2; ++n) {
        const auto request = listRequest(n);
        EXPECT_EQ(request.field("msgid"), "0");
        EXPECT_EQ(request.field("page_size"), "8");
        EXPECT_EQ(request.field("comment_page_size"), "20");
        EXPECT_EQ(request.field("type"), "0");
        EXPECT_EQ(request.field("userId"), "4711");
    }
    feed->tableView->_footer->beginRefreshing();
    EXPECT_EQ(listRequest(3).field("page_size"), "16");
    // The footer must have come to rest first, so that the next pull counts as a new one and sends
    // its own request.
    ASSERT_TRUE(waitUntil([&] { return !feed->tableView->_footer->isRefreshing(); }));
    feed->tableView->_footer->beginRefreshing();
    EXPECT_EQ(listRequest(4).field("page_size"), "24");
    plat::NotificationCenter::defaultCenter().postNotificationName("reloaddongtaipage");
    EXPECT_EQ(listRequest(5).field("page_size"), "24");
    // Waits out a refresh that may still be running, so that the pull below starts a request of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return !feed->tableView->_header->isRefreshing(); }));
    feed->tableView->_header->beginRefreshing();
    EXPECT_EQ(listRequest(6).field("page_size"), "8");
    feed->reloaddongtaipage();
    EXPECT_EQ(listRequest(7).field("page_size"), "24");

    // Only the title is of interest here, so this feed gets a type but no user.
    auto* personal = new dongtaiTableViewController();
    personal->setMyType("1");
    nav->pushViewController(personal, false);
    EXPECT_EQ(personal->title(), "个人动态");
}

// Goes through three kinds of failure: a refusal by the service, a body that is not JSON and a
// connection closed without an answer. Each time both a reload and a pull of the footer fail, and
// the three items have to stay.
TEST_F(FeedListTest, AFailedOrRefusedRequestKeepsTheListAndEndsItsIndicator)
{
    open();
    ASSERT_TRUE(loaded());
    const struct {
        StandInReply reply;
        const char* what;
    } cases[] = {
        {StandInReply::json(R"({"result":0,"desc":"busy"})"), "refused"},
        {StandInReply::text("oops", "text/html"), "not JSON"},
        {StandInReply::closeWithoutAnswer(), "no answer"},
    };
    int requests = int(server.requestsOf("getDynamicList").size());
    // Within the loop `row` is the current case and hides the fixture's method of that name, so
    // the checks go through the list and the table.
    for (const auto& row : cases) {
        server.onCommand("getDynamicList", row.reply);
        feed->reloaddongtaipage();
        feed->tableView->_footer->beginRefreshing();
        // One request from the reload and one from the footer. The wait uses >= because a
        // connection closed without an answer may be tried again and count twice.
        requests += 2;
        ASSERT_TRUE(waitUntil([&] {
            return server.requestsOf("getDynamicList").size() >= requests && !feed->tableView->_footer->isRefreshing();
        })) << row.what;
        EXPECT_EQ(feed->dynlist().size(), 3) << row.what;
        EXPECT_EQ(feed->tableView->numberOfRowsInSection(0), 3) << row.what;
    }
}

// A pull answered only after the reload a comment asked for later: its
// older list is not shown, and its spinner still ends.
TEST_F(FeedListTest, AnEarlierListAnsweredLateNeverReplacesTheNewerOne)
{
    open();
    ASSERT_TRUE(loaded());
    // Lets the opening requests finish before the replies are exchanged. One still on its way
    // would otherwise take the held reply meant for the pull.
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    // The replies are handed out in order: the pull gets the held one with ids from 31, the reload
    // after it the one with ids from 41.
    server.onCommand("getDynamicList", QList{StandInReply::json(listReply(server.baseUrl())).heldBack(),
                                             StandInReply::json(listReply(server.baseUrl(), 41))});
    feed->tableView->_header->beginRefreshing();
    // Makes sure the pull has taken the held reply before the reload goes out; the other way round
    // the two lists would change places.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    plat::NotificationCenter::defaultCenter().postNotificationName("reloaddongtaipage");
    ASSERT_TRUE(waitUntil([&] { return !feed->dynlist().isEmpty() && feed->dynlist().first().dynid == 41; }));
    server.releaseHeld();
    // Waits until the late reply has gone out too, so the checks below look at the feed after it
    // and not before.
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    ASSERT_EQ(feed->dynlist().size(), 3);
    EXPECT_EQ(feed->dynlist().first().dynid, 41) << "the list asked last stays";
    EXPECT_FALSE(feed->tableView->_header->isRefreshing());
}

TEST_F(FeedListTest, CellsLayOutTheirContentAtTheHeightItNeeds)
{
    // An empty item: name line, the button line, nothing else.
    dongtaiTableViewCell cell;
    cell.initwithData(item());
    EXPECT_EQ(cell.frame().height(), 53);
    EXPECT_EQ(dongtaiTableViewCell::heightForItem(item()), 53);
    // Without text no label is made at all, so code that uses connentmsg has to allow for null.
    EXPECT_EQ(cell.connentmsg, nullptr);

    // Four pictures in one row; two clips at one place, both with the first length.
    dynamicmsg rich = item("  一行  ");
    rich.image_attachment = "http://h/1.png,http://h/2.png,http://h/3.png,http://h/4.png";
    rich.audio_attachment = "http://h/a.spx,http://h/b.spx";
    rich.audio_lenth = "5,8";
    cell.initwithData(rich);
    EXPECT_EQ(cell.dmsg().content, "一行");
    ASSERT_EQ(cell.imagebuttonlist.size(), 4);
    for (int k = 0; k < 4; ++k) {
        // The pictures start at x 59, 109, 159 and 209; the last ends at 253, well inside the 320
        // points of the screen. They stand 5 points below the text, which itself starts at 30.
        EXPECT_EQ(cell.imagebuttonlist[k]->frame(), QRect(59 + 50 * k, 30 + cell.connentmsg->height() + 5, 44, 44));
        EXPECT_EQ(cell.imagebuttonlist[k]->imageView()->tag(), k);
    }
    ASSERT_EQ(cell.audiobuttonlist.size(), 2);
    EXPECT_EQ(cell.audiobuttonlist[0]->frame(), cell.audiobuttonlist[1]->frame());
    EXPECT_EQ(cell.audiobuttonlist[1]->lengthLabel()->text(), "5");
    EXPECT_EQ(cell.audiobuttonlist[1]->audiourl(), "http://h/b.spx");
    // The length is optional. Without one the button shows a question mark instead of an empty
    // label.
    rich.audio_lenth.reset();
    cell.initwithData(rich);
    EXPECT_EQ(cell.audiobuttonlist[0]->lengthLabel()->text(), "?");

    // Short text keeps its measured height; a taller one gets a line more.
    const int one = globinfo::getHeightWithText(plat::Font::systemFont(13), "一行", 225);
    // The check further down needs this text to stay at or below the limit of 21. If a font
    // measured it taller, the test stops here instead of failing for a misleading reason.
    ASSERT_LE(one, 21);
    EXPECT_EQ(cell.connentmsg->height(), one);
    const QString longText = QString("很长的一段文字，").repeated(12);
    const int many = globinfo::getHeightWithText(plat::Font::systemFont(13), longText, 225);
    ASSERT_GT(many, 21);
    cell.initwithData(item(longText));
    // Above 21 the label gets 21 points more than measured, so a text measured at 60 would get a
    // label of 81.
    EXPECT_EQ(cell.connentmsg->height(), many + 21);

    // The height without a cell is the cell's height, for every kind of item.
    dynamicmsg social = item("文字😀");
    social.praiselist = {{1, "李明家长"}, {2, "一位名字特别特别特别长的家长朋友"}};
    social.commentlist = {{1, 1, "好", "张"}, {2, 2, QString("长评论").repeated(30), "陈曦家长"}};
    // The table takes row heights from heightForItem, so a difference from the laid-out cell would
    // leave gaps or overlaps. One cell is filled with the four items in turn, which also shows
    // that nothing of an earlier item is left in its height.
    for (const dynamicmsg& m : {item(), rich, item(longText), social}) {
        cell.initwithData(m);
        EXPECT_EQ(cell.frame().height(), dongtaiTableViewCell::heightForItem(m)) << m.content.toStdString();
    }
}

// Whose item it is depends on the signed-in account: a teacher is matched by the id "4711", a
// parent by the login name "limingjz". The same list therefore shows the button on opposite rows
// for the two.
TEST_F(FeedListTest, TheDeleteButtonShowsOnOwnItemsOnly)
{
    open();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(row(0)->deleteButton->isHidden());
    EXPECT_TRUE(row(1)->deleteButton->isHidden());
    // A parent's own items carry the login name the app keeps for a parent.
    signInAsParent();
    // Fills the cells again from the list already held, so that the change of account alone
    // decides which buttons show.
    feed->tableView->reloadData();
    EXPECT_TRUE(row(0)->deleteButton->isHidden());
    EXPECT_FALSE(row(1)->deleteButton->isHidden());
}

TEST_F(FeedListTest, ALikeIsSentAndOnlyAnAcceptedOneReloads)
{
    open();
    ASSERT_TRUE(loaded());
    // Taken before either like is sent. The final count of `before` + 1 thus leaves room for one
    // reload over both likes.
    const int before = int(server.requestsOf("getDynamicList").size());
    server.onCommand("likeDynamic", StandInReply::json(R"({"result":0})"));
    ASSERT_TRUE(row(1)->likeitem->tap());
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("likeDynamic").size() == 1; }));
    // The second row carries id 30, one less than the first item's 31.
    EXPECT_EQ(server.requestsOf("likeDynamic")[0].field("dynamic_id"), "30");
    EXPECT_EQ(server.requestsOf("likeDynamic")[0].field("sendorigin"), "a03");

    server.onCommand("likeDynamic", StandInReply::json(R"({"result":1})"));
    ASSERT_TRUE(row(1)->likeitem->tap());
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("getDynamicList").size() == before + 1; }));
    // The refused like reloaded nothing: the only reload is the accepted one's.
    EXPECT_EQ(server.requestsOf("likeDynamic").size(), 2);
}

TEST_F(FeedListTest, CommentsAreSentFromTheBarOverTheKeyboard)
{
    open();
    ASSERT_TRUE(loaded());
    // `sent` says whether a request goes out and `reloads` whether the list is fetched again. The
    // two are independent: a refused comment is sent without a reload, and a blank one is not sent
    // but still reloads.
    const struct {
        QString typed;
        StandInReply reply;
        QString shown;
        bool sent;
        bool reloads;
    } cases[] = {
        {"谢谢老师 a&b+c 😀", StandInReply::json(R"({"result":1})"), "发布成功", true, true},
        {"第二条", StandInReply::json(R"({"result":0})"), "失败", true, false},
        {"第三条", StandInReply::closeWithoutAnswer(), "通信错误", true, false},
        {"   ", StandInReply::json(R"({"result":1})"), "输入内容为空，请重新输入！", false, true},
    };
    for (const auto& c : cases) {
        server.onCommand("addDynamicComment", c.reply);
        const int lists = int(server.requestsOf("getDynamicList").size());
        // A QPointer turns null when the reload deletes the button. The comparison further down
        // thus cannot be fooled by a new button that happens to get the same address.
        QPointer<CommentButton> button = row(0)->pinglun;
        ASSERT_TRUE(button->tap());
        ASSERT_NE(feed->backview, nullptr);
        ViewOnKeyboard* bar = button->inputAccessoryView();
        ASSERT_TRUE(bar->isVisible()) << c.shown.toStdString();
        EXPECT_TRUE(bar->textView()->isFirstResponder());
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // that touches the keyboard.
        EXPECT_EQ(bar->frame().bottom() + 1, plat::Keyboard::frame().top());
        bar->textView()->typeText(c.typed);
        ASSERT_TRUE(bar->sendbutton()->tap());
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(feed->backview, nullptr);
        // A button hands on one text.
        EXPECT_TRUE(button->issend());
        ASSERT_TRUE(waitUntil([&] { return shortMessages(window.get()).contains(c.shown); })) << c.shown.toStdString();
        // (A connection closed without an answer may carry the request twice.)
        const auto comments = server.requestsOf("addDynamicComment");
        if (c.sent) {
            EXPECT_EQ(comments.last().field("content"), c.typed);
        } else {
            // Requests from the earlier cases are still recorded, so the blank text is looked for
            // in the last one instead of expecting none.
            EXPECT_TRUE(comments.isEmpty() || comments.last().field("content") != c.typed);
        }
        if (c.reloads) {
            // The list comes back with fresh cells and buttons.
            EXPECT_TRUE(waitUntil([&] {
                return server.requestsOf("getDynamicList").size() > lists && row(0) && row(0)->pinglun != button;
            }));
        } else {
            // After a failure no list arrives to renew the cells. The used button would be spent
            // for the next case, so the table is filled again by hand.
            feed->tableView->reloadData();
        }
    }
    const auto first = server.requestsOf("addDynamicComment")[0];
    EXPECT_EQ(first.field("content"), "谢谢老师 a&b+c 😀");
    EXPECT_EQ(first.field("dynamic_id"), "31");
    EXPECT_EQ(first.field("sendorigin"), "a03");
}

TEST_F(FeedListTest, TheCommentBarTakesAtMost140CharactersAndReturnSends)
{
    ViewOnKeyboard bar(QRect(0, 0, 320, 40));
    bar.textView()->typeText(QString(139, QChar(u'字')));
    // Only one of the two characters still fits: 139 + 1 = 140, and the second is refused. Typing
    // goes character by character, while a paste is judged as a whole: 100 + 41 = 141 is over the
    // limit and leaves the 100 as they were.
    bar.textView()->typeText("多余");
    EXPECT_EQ(bar.textView()->text().size(), 140);
    bar.textView()->setText(QString(100, QChar(u'字')));
    bar.textView()->paste(QString(41, QChar(u'a')));
    EXPECT_EQ(bar.textView()->text().size(), 100) << "a paste past the limit is refused whole";
    // The text grows upwards from a fixed bottom edge.
    EXPECT_EQ(bar.textView()->frame().bottom(), 34);
    bar.textView()->typeText("a");
    EXPECT_GT(bar.textView()->height(), 30);
    EXPECT_EQ(bar.textView()->frame().bottom(), 34);

    struct Catch : ViewOnKeyboardDelegate {
        void receiveText() override { ++count; }
        int count = 0;
    } delegate;
    bar.setDelegate(&delegate);
    // Return hands the text to the delegate once and must not leave a line break in it.
    bar.textView()->pressReturn();
    EXPECT_EQ(delegate.count, 1);
    EXPECT_FALSE(bar.textView()->text().endsWith('\n'));
}

// The question keeps the id of the item it was asked about. When it is answered, the first row
// already holds item 41, so deleting by row would remove the wrong one; the request has to name
// 31.
TEST_F(FeedListTest, DeleteAsksThenDeletesTheItemItWasAskedFor)
{
    open();
    ASSERT_TRUE(loaded());
    server.onCommand("delDynamic", StandInReply::json(R"({"result":1,"desc":"删除成功"})"));
    ASSERT_TRUE(row(0)->deleteButton->tap());
    // The list changes under the open question: newer items come first now.
    server.onCommand("getDynamicList", StandInReply::json(listReply(server.baseUrl(), 41)));
    feed->reloaddongtaipage();
    ASSERT_TRUE(waitUntil([&] { return feed->dynlist().value(0).dynid == 41; }));
    // Counted after the list has changed and before the answer is given, so that the next request
    // is the reload that follows the deletion.
    const int lists = int(server.requestsOf("getDynamicList").size());
    EXPECT_EQ(takeAlert(1), "删除该动态？||取消,确定");
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("delDynamic").size() == 1; }));
    EXPECT_EQ(server.requestsOf("delDynamic")[0].field("id"), "31");
    ASSERT_TRUE(waitUntil([&] { return shortMessages(feed->view()).contains("删除成功"); }));
    const auto reload = listRequest(lists + 1);
    // The footer was not pulled in this test, so the current size is still the first page of 8.
    EXPECT_EQ(reload.field("page_size"), "8");

    // Cancel sends nothing.
    ASSERT_TRUE(row(0)->deleteButton->tap());
    EXPECT_EQ(takeAlert(0), "删除该动态？||取消,确定");
    EXPECT_EQ(server.requestsOf("delDynamic").size(), 1);
}

TEST_F(FeedListTest, APictureOpensThePagerAtItsPlace)
{
    GGFullscreenImageViewController* pager = nullptr;
    ASSERT_NO_FATAL_FAILURE(openThirdPictureOfFirstItem(pager));
    const int w = pager->view()->width();
    EXPECT_EQ(pager->arrayPages().size(), 3);
    // One page is as wide as the view, so at a width of 320 three pictures make 960 and the third
    // starts at 640.
    EXPECT_EQ(pager->scrollView->contentSize().width(), 3 * w);
    EXPECT_EQ(pager->scrollView->contentOffset().x(), 2 * w);
    EXPECT_EQ(pager->pageControl->numberOfPages(), 3);
    EXPECT_EQ(pager->pageControl->currentPage(), 2);
    ASSERT_TRUE(waitUntil([&] { return !pager->pages[2]->isLoading(); }));
    EXPECT_TRUE(savePicture("feed_pager"));
    // The page whose middle is nearest is the current one.
    pager->scrollView->setContentOffset(QPoint(w / 2 + 1, 0));
    EXPECT_EQ(pager->pageControl->currentPage(), 1);
    pager->scrollView->setContentOffset(QPoint(w / 2 - 1, 0));
    EXPECT_EQ(pager->pageControl->currentPage(), 0);
    pager->pages[0]->tap();
    EXPECT_TRUE(waitUntil([&] { return feed->presentedViewController() == nullptr; }));

    GGFullscreenImageViewController single(QStringList{server.baseUrl() + "missing.png"});
    // Called so that the view and its pages get built; this pager is never presented, which would
    // otherwise do it.
    single.view();
    EXPECT_EQ(single.pageControl->numberOfPages(), 1);
    ASSERT_TRUE(waitUntil([&] { return !single.pages[0]->isLoading(); }));
    EXPECT_FALSE(single.pages[0]->image().isNull()) << "the placeholder stays";
}

TEST_F(FeedListTest, ThePagerTurnsUnderADraggedMouseAndOnlyATapClosesIt)
{
    GGFullscreenImageViewController* pager = nullptr;
    ASSERT_NO_FATAL_FAILURE(openThirdPictureOfFirstItem(pager));
    const int w = pager->view()->width();
    // Both pages that come into view during the drag must have their pictures before the screen is
    // saved.
    ASSERT_TRUE(waitUntil([&] { return !pager->pages[2]->isLoading() && !pager->pages[1]->isLoading(); }));
    plat::RemoteImageView* last = pager->pages[2];

    // Slowly back towards the second picture, past half of it: each page
    // takes taps, yet the finger moves the pages and closes nothing.
    {
        // The drag lasts as long as this block. Inside it the pages can be checked with the finger
        // still down, and after it they have settled.
        testsupport::WindowDrag drag(last, QPoint(60, 200));
        drag.moveBy(QPoint(100, 0), 10, 60);
        // Moving the finger to the right goes back through the pages, so the offset drops by the
        // same 100 points.
        EXPECT_EQ(pager->scrollView->contentOffset().x(), 2 * w - 100) << "the pages follow the finger";
        EXPECT_TRUE(savePicture("feed_pager_mid_drag"));
        // Together with the first move this makes 180 points, more than half of a 320-point page,
        // so letting go ends on the second picture.
        drag.moveBy(QPoint(80, 0), 8, 60);
    }
    EXPECT_EQ(pager->scrollView->contentOffset().x(), w);
    EXPECT_EQ(pager->pageControl->currentPage(), 1);
    EXPECT_EQ(feed->presentedViewController(), pager);
    EXPECT_TRUE(savePicture("feed_pager_after_drag"));

    // A quick flick turns a page however short; a slow short drag does not.
    ASSERT_TRUE(testsupport::dragThroughWindow(pager->pages[1], QPoint(160, 200), QPoint(50, 0), 3));
    EXPECT_EQ(pager->scrollView->contentOffset().x(), 0);
    ASSERT_TRUE(testsupport::dragThroughWindow(pager->pages[0], QPoint(160, 200), QPoint(-80, 0), 8, 100));
    EXPECT_EQ(pager->scrollView->contentOffset().x(), 0);
    // The pager still stands, so none of the three drags was taken for the tap that closes it.
    EXPECT_EQ(feed->presentedViewController(), pager);

    // A press that stays put is a tap: the pager closes.
    ASSERT_TRUE(testsupport::clickThroughWindow(pager->pages[0], QPoint(160, 200)));
    EXPECT_TRUE(waitUntil([&] { return feed->presentedViewController() == nullptr; }));
}

// Follows both ways to a personal feed: the picture of another poster leads to that poster's
// items, the header to those of the signed-in user. The opened feed is of type "1".
TEST_F(FeedListTest, APosterOrTheHeaderOpensAPersonalFeed)
{
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(row(1)->imagebutton->tap());
    auto* other = qobject_cast<dongtaiTableViewController*>(nav->topViewController());
    ASSERT_NE(other, feed);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->userimid(), "limingjz");
    EXPECT_EQ(other->myType(), "1");
    // The two flags are set according to the way taken. In the feed reached through the header
    // isLogoimage is set, and a tap on its header adds nothing to the stack.
    EXPECT_TRUE(other->isImagebutton());
    EXPECT_FALSE(other->isLogoimage());
    // Popped without animation, so that `feed` is on top again for the next tap.
    nav->popViewControllerAnimated(false);

    // row(1) may have scrolled the header out of view, so the table goes back to the top before
    // the header is tapped.
    feed->tableView->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(feed->logoimage->tap());
    auto* own = qobject_cast<dongtaiTableViewController*>(nav->topViewController());
    ASSERT_NE(own, feed);
    EXPECT_EQ(own->userimid(), "4711");
    EXPECT_TRUE(own->isLogoimage());
    EXPECT_TRUE(own->isImagebutton());
    // Neither its header nor its posters open another feed.
    const int depth = int(nav->viewControllers().size());
    own->logoimage->tap();
    EXPECT_EQ(nav->viewControllers().size(), depth);
}

// A screen left with the back button is released on a later pass of the
// event loop; the stack it lay in (and so its view) may go first, as when
// the window gets a new root.
TEST_F(FeedListTest, AFeedLeftWithBackGoesQuietlyWhenItsStackGoesBeforeIt)
{
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(row(1)->imagebutton->tap());
    QPointer<dongtaiTableViewController> left = qobject_cast<dongtaiTableViewController*>(nav->topViewController());
    ASSERT_NE(left, feed);
    // The first feed accounts for two requests, so a third shows that the second feed has started
    // loading before it is left.
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("getDynamicList").size() >= 3; }));
    nav->popViewControllerAnimated(false);
    // Destroys the window with the stack while the popped screen still waits for its release. The
    // line after confirms that it outlives them, which is the order this test is about.
    window.reset();
    ASSERT_FALSE(left.isNull());
    EXPECT_TRUE(waitUntil([&] { return left.isNull(); }));
}

// The feed is the root of a presented stack, so Back has nothing to pop. It dismisses the whole
// stack instead and sets both launch flags to "0".
TEST_F(FeedListTest, OpenedForAPushItClosesItsStackAndClearsTheFlags)
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject("1", KEY_LAUNCH_FROM_PUSH);
    defaults.setObject("1", KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
    auto* root = new plat::ViewController();
    show(root);
    // Built by hand because open() would show the feed in the window and not present it; `feed` is
    // still set, since loaded() and row() read it.
    feed = new dongtaiTableViewController();
    feed->setUserimid("4711");
    feed->setMyType("0");
    feed->setRestorationIdentifier("RootController");
    root->presentViewController(new basenavigationViewController(feed), false);
    ASSERT_TRUE(loaded());
    feed->onBack();
    EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH), "0");
    EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING), "0");
}

TEST_F(FeedListTest, ALongPressOnTheHeaderSetsTheBackground)
{
    const QString photo = homePath() + "/photo.png";
    {
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(photo));
    }
    plat::ImagePickerController::setFileChooser([photo](QWidget*) { return photo; });
    // This command reports success as "code" 0, unlike the feed commands, which answer with
    // "result" 1.
    server.onCommand("upload_individualcenter_bg", StandInReply::json(R"({"code":0,"desc":"背景设置成功"})"));
    open();
    ASSERT_TRUE(loaded());
    // The header scrolls with the table, so it has to be back at the top for the press to land on
    // it.
    feed->tableView->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(plat::pressAt(feed->bgimage, QPoint(100, 150), 1500));
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "设置背景图片");
    ASSERT_TRUE(sheet->clickButtonAtIndex(1));
    plat::ImageCropperViewController* cropper = nullptr;
    // The cropper appears some time after the choice, so the wait stores it as soon as the feed
    // presents one.
    ASSERT_TRUE(waitUntil([&] {
        cropper = qobject_cast<plat::ImageCropperViewController*>(feed->presentedViewController());
        return cropper != nullptr;
    }));
    // The photo is 900 by 600, so it is enlarged by 640 / 600 and becomes 960 by 640.
    EXPECT_EQ(cropper->originalImage().height(), 640) << "the shorter side becomes 640";
    EXPECT_EQ(cropper->cropFrame().height(), 180);
    cropper->confirmButton()->tap();
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("upload_individualcenter_bg").size() == 1; }));
    const auto upload = server.requestsOf("upload_individualcenter_bg")[0];
    ASSERT_FALSE(upload.parts.isEmpty());
    EXPECT_EQ(upload.parts.last().fileName, "bg.jpg");
    ASSERT_TRUE(waitUntil([&] { return shortMessages(feed->view()).contains("背景设置成功"); }));
    EXPECT_FALSE(globinfo::getInstance().bgimage().isNull());
    // Equal cache keys mean that the header shows the very image kept in globinfo, not merely one
    // that looks like it.
    EXPECT_EQ(feed->bgimage->image().cacheKey(), globinfo::getInstance().bgimage().cacheKey());
}

TEST_F(FeedListTest, TheHeaderShowsTheSignInPicturesOrAPlainBackgroundTheNameReadsOn)
{
    open();
    ASSERT_TRUE(loaded());
    feed->tableView->setContentOffset(QPoint(0, 0));
    // No background picture: a plain one, not the head stretched, with the whole name readable over it.
    const QImage plain = feed->bgimage->grab().toImage().scaled(feed->bgimage->size());
    EXPECT_GE(lowestContrastWithWhite(plain, feed->nameLabel->geometry().intersected(plain.rect())), 4.5);
    // One displayed line with the full name means it is neither wrapped nor shortened.
    EXPECT_EQ(feed->nameLabel->displayedLines(feed->nameLabel->width()), QStringList{"王芳"});
    EXPECT_EQ(plat::Image::pointSize(feed->logoimage->image()),
              plat::Image::pointSize(plat::Image::named("avatar_0.png")));
    EXPECT_TRUE(savePicture("feed_header_plain"));

    // A sign-in with pictures: both come from their addresses, into the feed already shown.
    server.on("GET", "/p/bg.png", StandInReply::text(picture(QColor(40, 90, 60), 640, 360), "image/png"));
    QVariantMap account = appsupport::teacherAccount(QStringLiteral("王芳"));
    account["personal_center_bg_url"] = server.baseUrl() + "p/bg.png";
    account["headImageUrl_mid"] = server.baseUrl() + "p/head.png";
    // Signing in while the feed is open has to renew the header without the feed being opened
    // again.
    signInAs(account);
    ASSERT_TRUE(waitUntil([&] {
        return plat::Image::pointSize(feed->bgimage->image()) == QSize(640, 360)
               && plat::Image::pointSize(feed->logoimage->image()) == QSize(60, 60);
    }));
    EXPECT_TRUE(savePicture("feed_header_pictures"));
}

// Two cases with the server gone: a feed that has items keeps them and shows a passing message,
// while one without items puts the same words in the table. The header keeps its name in the
// second case too, as that comes from the sign-in.
TEST_F(FeedListTest, WithTheServiceStoppedItSaysSoAndKeepsTheItemsShown)
{
    open();
    ASSERT_TRUE(loaded());
    server.stop();
    feed->reloaddongtaipage();
    ASSERT_TRUE(waitUntil([&] { return shortMessages(feed->view()).contains("网络连接失败，请稍后重试"); }));
    EXPECT_EQ(feed->dynlist().size(), 3);
    EXPECT_EQ(feed->tableView->numberOfRowsInSection(0), 3);
    EXPECT_NE(row(0), nullptr);
    EXPECT_EQ(LoadFailureNotice::textIn(feed->tableView), "") << "the items stay in view";
    feed->tableView->setContentOffset(QPoint(0, 0));
    EXPECT_TRUE(savePicture("feed_offline_items"));

    // Opened while the service is away: the header, and the text where the items would be.
    auto* empty = new dongtaiTableViewController();
    empty->setUserimid("4711");
    empty->setMyType("0");
    nav->pushViewController(empty, false);
    ASSERT_TRUE(waitUntil([&] { return LoadFailureNotice::textIn(empty->tableView) == "网络连接失败，请稍后重试"; }));
    EXPECT_EQ(empty->nameLabel->text(), "王芳");
    // The passing message has to disappear first, so that the saved screen shows just the lasting
    // text in the table.
    ASSERT_TRUE(waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("feed_offline_empty"));
}

// A feed item's pictures stand in one row from x 59, 50 points apart, as
// long as they fit the 320-point screen; only those that would run off go
// on to rows below. Each is drawn where it stands (checked on the grabbed
// feed), and a tap on it opens the pager at its place.
TEST_F(FeedListTest, PicturesStandInOneRowAndWrapOnlyWhatWouldRunOff)
{
    // Each picture has a colour of its own, so one drawn in another's place is noticed.
    const QColor colors[8] = {{200, 60, 60},  {60, 160, 60},  {60, 90, 200},   {220, 170, 40},
                              {150, 60, 170}, {40, 170, 170}, {120, 120, 120}, {240, 120, 160}};
    const struct {
        int count;
        // With the first at x 59, the fifth stands at 259 and ends at 303, still inside 320
        // points. A sixth would start at 309 and end at 353, so it opens a new row 50 points
        // lower.
        QList<QPoint> places; // in the item, from its first picture
    } cases[] = {
        {4, {{0, 0}, {50, 0}, {100, 0}, {150, 0}}},
        {5, {{0, 0}, {50, 0}, {100, 0}, {150, 0}, {200, 0}}},
        {8, {{0, 0}, {50, 0}, {100, 0}, {150, 0}, {200, 0}, {0, 50}, {50, 50}, {100, 50}}},
    };
    for (int k = 0; k < 8; ++k)
        server.on("GET", QStringLiteral("/p/grid%1.png").arg(k), StandInReply::text(picture(colors[k]), "image/png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QStringList urls;
        for (int k = 0; k < c.count; ++k)
            urls << server.baseUrl() + QStringLiteral("p/grid%1.png").arg(k);
        const QString reply =
            QStringLiteral(R"({"result":1,"dynamicList":[{"id":40,"sender_id":"4711","sender_name":"王芳",)"
                           R"("content":"春游的照片","image_attachment":"%1","update_time":"2024-05-06 18:20:11"}]})")
                .arg(urls.join(','));
        server.onCommand("getDynamicList", StandInReply::json(reply.toUtf8()));
        open();
        // loaded() expects three items, so this list of one has a wait of its own.
        ASSERT_TRUE(waitUntil([&] { return feed->dynlist().size() == 1 && row(0) != nullptr; }));
        dongtaiTableViewCell* cell = row(0);
        ASSERT_EQ(cell->imagebuttonlist.size(), c.count);
        ASSERT_TRUE(waitUntil([&] {
            for (plat::Button* button : row(0)->imagebuttonlist)
                if (plat::Image::pointSize(button->currentImage()) != QSize(120, 90))
                    return false;
            return true;
        }));
        EXPECT_TRUE(savePicture(QStringLiteral("feed_%1_pictures").arg(c.count)));

        const QImage shot = plat::snapshot(window.get());
        // Positions are mapped to the window, since the snapshot is taken of the window and its
        // pixels are read at those points.
        const QPoint item = cell->mapTo(window.get(), QPoint(0, 0));
        const QRect first(cell->imagebuttonlist[0]->mapTo(window.get(), QPoint(0, 0)), QSize(44, 44));
        EXPECT_EQ(first.x() - item.x(), 59);
        for (int k = 0; k < c.count; ++k) {
            SCOPED_TRACE(k);
            plat::Button* button = cell->imagebuttonlist[k];
            const QRect place(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_EQ(place, first.translated(c.places[k])) << "where the item lays it";
            EXPECT_TRUE(QRect(0, 0, 320, shot.height()).contains(place)) << "inside the screen";
            // The picture is drawn there: the outer ring of the drawn picture has its colour.
            const QPoint at = first.topLeft() + c.places[k] + QPoint(3, 22);
            const QColor seen = shot.pixelColor(at);
            // The differences of the three channels are added up; 30 in total leaves room for
            // scaling but not for mixing up two of the colours above.
            EXPECT_LE(std::abs(seen.red() - colors[k].red()) + std::abs(seen.green() - colors[k].green())
                          + std::abs(seen.blue() - colors[k].blue()),
                      30)
                << seen.name().toStdString();
        }
        const QRect last(cell->imagebuttonlist.last()->mapTo(window.get(), QPoint(0, 0)), QSize(44, 44));
        const QRect time(cell->updatetime->mapTo(window.get(), QPoint(0, 0)), cell->updatetime->size());
        EXPECT_GE(time.top(), last.bottom()) << "the time line comes below the pictures";
        // Wrapped rows add to the height, and heightForItem has to count them just as the cell
        // does.
        EXPECT_EQ(cell->frame().height(), dongtaiTableViewCell::heightForItem(feed->dynlist().first()));

        // Clicks through the window and not on the button itself, so the test also fails if
        // something else lies over the last picture.
        ASSERT_TRUE(testsupport::clickThroughWindow(cell->imagebuttonlist.last(),
                                                    cell->imagebuttonlist.last()->rect().center()));
        auto* pager = qobject_cast<GGFullscreenImageViewController*>(feed->presentedViewController());
        ASSERT_NE(pager, nullptr);
        EXPECT_EQ(pager->pageControl->numberOfPages(), c.count);
        EXPECT_EQ(pager->pageControl->currentPage(), c.count - 1);
        // The pager is closed and gone before the next case opens another feed.
        feed->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return feed->presentedViewController() == nullptr; }));
    }
}

TEST_F(FeedListTest, PicturesOfTheFeed)
{
    open();
    ASSERT_TRUE(loaded());
    // Saved only after the three downloads are in, recognised by their size of 120 by 90, so the
    // picture does not depend on timing.
    ASSERT_TRUE(waitUntil([&] {
        // The downloaded pictures replace the placeholders.
        for (plat::Button* button : row(0)->imagebuttonlist)
            if (plat::Image::pointSize(button->currentImage()) != QSize(120, 90))
                return false;
        return true;
    }));
    EXPECT_TRUE(savePicture("feed_list_top"));
    // Scrolls by hand because row() would align the last item with the top; here it should sit at
    // the bottom edge.
    feed->tableView->scrollToRowAtIndexPath(plat::IndexPath::forRow(2, 0), plat::TableViewScrollPosition::Bottom,
                                            false);
    EXPECT_TRUE(savePicture("feed_list_bottom"));
}
