// The contacts tab: groups and persons from the server's group list, the
// grouped and the indexed view, search, and what rows open.
#include "im/friendmainViewController.h"

#include "app/base/NotificationKeys.h"
#include "chat/ChatMainView.h"
#include "chat/ChatMainViewController.h"
#include "chat/InputAndUploadView.h"
#include "im/ChatGroupKeys.h"
#include "im/ContactListKeys.h"
#include "im/TavoContactDetailTableViewController.h"
#include "im/WixSubCell.h"
#include "tests/im/TabsTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QTest>

#include <cstdio>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// One person as the server lists them. The expected lists below put usertype 1 among the teachers
// and usertype 3 among the parents.
struct Member {
    const char* userid;
    const char* name;
    int usertype;
};

// Builds one group of the reply. The group's id and type are repeated in each member, and the
// count is taken from the list itself, so the parts of an entry can't disagree.
QJsonObject groupEntry(const QString& id, const QString& name, int type, const QList<Member>& members)
{
    QJsonArray list;
    for (const Member& m : members)
        list.append(QJsonObject{{"userid", m.userid},
                                {"name", QString::fromUtf8(m.name)},
                                {"usertype", m.usertype},
                                {"groupType", type},
                                {"role", 1},
                                {"groupid", id}});
    return QJsonObject{{"id", id},     {"name", name},         {"type", type},
                       {"role", 1000}, {"count", list.size()}, {"memberlist", list}};
}

// Wraps the groups in the reply of iclass_group_list. No groups still gives an empty "list", which
// is not the same as a reply without that key, as the test of unreadable lists sends.
StandInReply groupList(const QList<QJsonObject>& groups)
{
    QJsonArray list;
    for (const QJsonObject& group : groups)
        list.append(group);
    return StandInReply::json(
        QJsonDocument(QJsonObject{{"code", "0"}, {"value", ""}, {"list", list}}).toJson(QJsonDocument::Compact));
}

// Long enough to be shortened on its row: the first ten and the last six characters stay and the
// three between them, 家长与, give way to the dots.
const QString kLongGroup = QStringLiteral("二零一六级三年级二班家长与老师交流群组"); // 19 characters

// Shared data for the tests: two groups with seven member entries but six persons, as 501 is in
// both. It holds the awkward cases on purpose: namesakes, a person without a name and a name in
// Latin letters. Tests rely on these numbers, so a change here reaches many of them.
class ContactsTabTest : public TabsTest {
protected:
    void SetUp() override
    {
        TabsTest::SetUp();
        server.onCommand(
            "iclass_group_list",
            groupList({groupEntry("88", kLongGroup, 0, {{"501", "王老师", 1}, {"502", "李妈妈", 3}, {"503", "Tom", 3}}),
                       groupEntry("99", QStringLiteral("数学兴趣小组"), 1,
                                  {{"501", "王老师", 1}, // the same person again
                                   {"504", "李妈妈", 3}, // a namesake
                                   {"505", "", 3},
                                   {"506", "赵老师", 1}})}));
    }
    // Shows a new tab and waits for the six persons of SetUp. A test that registers another list
    // can't use this unless it also comes to six, and shows the tab itself.
    friendmainViewController* showTab()
    {
        tab = show(new friendmainViewController());
        EXPECT_TRUE(waitUntil([&] { return tab->friendslist().size() == 6; }));
        return tab;
    }
    // Puts the user id after the name, since the names alone couldn't tell the namesakes 502 and
    // 504 apart.
    static QStringList names(const QList<IMClientMemberList>& persons)
    {
        QStringList list;
        for (const IMClientMemberList& person : persons)
            list << person.name + "/" + person.userid;
        return list;
    }
    // Reads a section as the user would see it, from the cells and not from the lists behind them.
    // It leaves the table scrolled to wherever the last row took it.
    QStringList rowTexts(plat::TableView* table, int section)
    {
        QStringList texts;
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            const auto path = plat::IndexPath::forRow(row, section);
            // A row off the screen may have no cell, so each row is brought into view before its
            // cell is asked for.
            table->scrollToRowAtIndexPath(path, plat::TableViewScrollPosition::None, false);
            auto* cell = qobject_cast<WixSelectableCell*>(table->cellForRowAtIndexPath(path));
            texts << (cell ? cell->itemText->text() : QStringLiteral("<no cell>"));
        }
        return texts;
    }

    friendmainViewController* tab = nullptr;
};

} // namespace

TEST_F(ContactsTabTest, PersonsAreOnePerUserIdSortedAndIndexedByPinyin)
{
    int reloads = 0;
    QObject owner;
    // Observed before the tab is shown, or the notification sent when the list arrives could be
    // missed. How often it is sent isn't fixed, so one is enough.
    plat::NotificationCenter::defaultCenter().addObserver(&owner, IMReloadMsgList,
                                                          [&](const plat::Notification&) { ++reloads; });
    showTab();
    EXPECT_GE(reloads, 1);
    // The namesakes 502 and 504 stay two persons; 501 once.
    EXPECT_EQ(names(tab->friendslist()),
              (QStringList{"/505", "李妈妈/502", "李妈妈/504", "Tom/503", "王老师/501", "赵老师/506"}));
    EXPECT_EQ(names(tab->teacherslist()), (QStringList{"王老师/501", "赵老师/506"}));
    // 505 has usertype 3 as well but no name. It is expected among all the persons and not among
    // the parents.
    EXPECT_EQ(names(tab->Parentslist()), (QStringList{"李妈妈/502", "李妈妈/504", "Tom/503"}));
    // A Chinese name is filed under the letter of its first character, while "Tom" gets its whole
    // name in capitals as the key. The person without a name has the empty key, which comes first.
    EXPECT_EQ(tab->sectioncount(), (QStringList{"", "L", "TOM", "W", "Z"}));

    // "全部": groups, then one section per key, with the index.
    ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(1));
    plat::TableView* all = tab->alltable();
    // One section of groups and five of persons. The groups take section 0, so the key at index i
    // belongs to section i + 1: "L" at index 1 is section 2.
    EXPECT_EQ(all->numberOfSections(), 6);
    EXPECT_EQ(rowTexts(all, 0), (QStringList{kLongGroup, "数学兴趣小组"}));
    EXPECT_EQ(rowTexts(all, 2), (QStringList{"李妈妈", "李妈妈"}));
    ASSERT_NE(all->sectionIndexBar(), nullptr);
    EXPECT_EQ(all->sectionIndexBar()->titles(), tab->sectioncount());
    ASSERT_TRUE(all->sectionIndexBar()->tapIndex(4)); // "Z"
    // The last section may be too short to reach the top of the table, so the offset stops at the
    // end of the content. With content 500 high in a table of 400, a header at 450 would leave the
    // offset at 100.
    EXPECT_EQ(all->contentOffset().y(),
              std::min(all->rectForHeaderInSection(5).top(), all->contentSize().height() - all->height()));
}

// Surnames read otherwise than the character usually is are listed under
// the letter of their surname reading, as people say them.
// A surname reading (翟 zhái, not dí) counts where the surname stands, at a
// name's first character; elsewhere in a name, and for a surname read both
// ways about as often (乐), the character's common reading files it.
TEST_F(ContactsTabTest, SurnameReadingsFileANameOnlyByItsFirstCharacter)
{
    // Each name tries a reading at a certain place. 单 opens 单雪 and files it under S, but inside 李单
    // it is read dan; 曾 opens 曾伟 under Z, but inside 王曾 it is read ceng.
    server.onCommand("iclass_group_list", groupList({groupEntry("88", kLongGroup, 0,
                                                                {{"601", "翟晓明", 3},
                                                                 {"602", "覃丽", 3},
                                                                 {"603", "单雪", 3},
                                                                 {"604", "曾伟", 1},
                                                                 {"605", "董芳", 1},
                                                                 {"606", "唐军", 3},
                                                                 {"607", "解放", 3},
                                                                 {"608", "区志强", 3},
                                                                 {"609", "乐嘉", 3},
                                                                 {"610", "乐乐妈妈", 3},
                                                                 {"611", "刘思", 3},
                                                                 {"612", "刘乐", 3},
                                                                 {"613", "刘林", 3},
                                                                 {"614", "李菲", 3},
                                                                 {"615", "李单", 3},
                                                                 {"616", "王曾", 3},
                                                                 {"617", "王丹", 3},
                                                                 {"618", "尉迟敏", 3}})}));
    // Not through showTab, which waits for six persons; this list has eighteen.
    tab = show(new friendmainViewController());
    ASSERT_TRUE(waitUntil([&] { return tab->friendslist().size() == 18; }));
    plat::SegmentedControl* segment = tab->segment();
    // The right one of its two segments.
    ASSERT_TRUE(testsupport::clickThroughWindow(segment, QPoint(segment->width() * 3 / 4, segment->height() / 2)));
    ASSERT_EQ(segment->selectedSegmentIndex(), 1);
    plat::TableView* all = tab->alltable();
    // The order inside a section shows the readings too, as it goes by the initials of the
    // characters. 李单 is LD and stands before 李菲, LF; read shan it would be LS and come after it.
    // 乐嘉 is LJ, so it follows 李菲 although le sorts before li. 刘乐 is LL and stands before 刘思, LS;
    // read yue it would come last.
    const struct {
        const char* header;
        QStringList rows;
    } sections[] = {
        {"D", {"董芳"}},         {"L", {"李单", "李菲", "乐嘉", "刘乐", "刘林", "乐乐妈妈", "刘思"}},
        {"O", {"区志强"}},       {"Q", {"覃丽"}},
        {"S", {"单雪"}},         {"T", {"唐军"}},
        {"W", {"王曾", "王丹"}}, {"X", {"解放"}},
        {"Y", {"尉迟敏"}},       {"Z", {"曾伟", "翟晓明"}},
    };
    // Ten letters and the section of groups make eleven. There is no empty key here, as every
    // person has a name.
    ASSERT_EQ(all->numberOfSections(), 1 + int(std::size(sections)));
    QStringList index;
    for (int i = 0; i < int(std::size(sections)); ++i) {
        SCOPED_TRACE(sections[i].header);
        index << sections[i].header;
        EXPECT_EQ(rowTexts(all, i + 1), sections[i].rows); // scrolls the section into view
        // Asked for after rowTexts, which has brought the section onto the screen; before that
        // there may be no header view to read.
        QWidget* header = all->headerViewForSection(i + 1);
        const auto* title = header ? header->findChild<plat::Label*>() : nullptr;
        EXPECT_EQ(title ? title->text() : QStringLiteral("<no header>"), sections[i].header);
    }
    ASSERT_NE(all->sectionIndexBar(), nullptr);
    EXPECT_EQ(all->sectionIndexBar()->titles(), index);
    // Reading the rows has scrolled the table to its end, so it goes back to the top for the
    // picture.
    all->setContentOffset(QPoint(0, 0));
    savePicture(window.get(), "im_contacts_surname_readings");
}

TEST_F(ContactsTabTest, LongGroupNamesAreShortenedOnlyOnTheirRow)
{
    showTab();
    tab->toggleMainRow(friendmainViewController::kGroups);
    const QStringList grouped = rowTexts(tab->groupedTable(), 0);
    // The first three rows are the heading and its two groups; the headings that follow don't
    // matter here.
    EXPECT_EQ(grouped.mid(0, 3),
              (QStringList{"群组", kLongGroup.left(10) + "..." + kLongGroup.right(6), "数学兴趣小组"}));
    // Shortening must not reach the stored name, which the "全部" view still shows in full.
    EXPECT_EQ(tab->grouplist().at(0).name, kLongGroup);
    ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(1));
    EXPECT_EQ(rowTexts(tab->alltable(), 0).value(0), kLongGroup);

    // The limit lies between 15 and 16 characters. At 16 the ten from the front and the six from
    // the end are the whole name, so nothing is lost and the dots just go between them.
    const QPair<QString, QString> cases[] = {
        {"十五个字的群组名称刚好不用缩短", "十五个字的群组名称刚好不用缩短"},
        {"", ""},
        {"一二三四五六七八九十甲乙丙丁戊己", "一二三四五六七八九十...甲乙丙丁戊己"},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(friendmainViewController::shortGroupName(name), shown) << name.size();
}

TEST_F(ContactsTabTest, SearchFiltersPersonsAndTheTappedRowIsThePersonShown)
{
    showTab();
    tab->groupedSearchBar()->setText(QStringLiteral("老"));
    // The search is started by a direct call, with the text already in the field, because the
    // field's text is what it filters by.
    tab->searchBarSearchButtonClicked(tab->groupedSearchBar());
    tab->toggleMainRow(friendmainViewController::kTeachers);
    tab->toggleMainRow(friendmainViewController::kParents);
    // No parent's name contains 老, so "家长" has been opened and still has no rows under it. The
    // heading itself stays.
    EXPECT_EQ(rowTexts(tab->groupedTable(), 0), (QStringList{"群组", "教师", "王老师", "赵老师", "家长"}));

    // A person under "教师" opens the card of that person.
    ASSERT_TRUE(tab->groupedTable()->tapRowAtIndexPath(plat::IndexPath::forRow(3, 0)));
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<TavoContactDetailTableViewController*>(nav->topViewController()) != nullptr; }));
    EXPECT_EQ(qobject_cast<TavoContactDetailTableViewController*>(nav->topViewController())->contact().contactUserId,
              "506");
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));

    // "全部" while searching: groups, then the persons found; no index.
    ASSERT_TRUE(waitUntil([&] { return tab->segment()->isVisible(); }));
    ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(1));
    // This view has a search bar of its own, so the search made in the grouped view isn't reused.
    tab->allsearchBar()->setText(QStringLiteral("妈"));
    tab->searchBarSearchButtonClicked(tab->allsearchBar());
    plat::TableView* all = tab->alltable();
    ASSERT_EQ(all->numberOfSections(), 2);
    EXPECT_EQ(rowTexts(all, 1), (QStringList{"李妈妈", "李妈妈"}));
    EXPECT_EQ(all->sectionIndexBar(), nullptr);
    // The second of the two namesakes. The names can't tell whether the right person was taken,
    // but the chat id can: it must hold 504 and not 502. A person tapped in this view opens a
    // chat, where the grouped view opened the card.
    ASSERT_TRUE(all->tapRowAtIndexPath(plat::IndexPath::forRow(1, 1)));
    auto* chat = qobject_cast<ChatMainViewController*>(tab->presentedViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->msg().m_chatId, "1023_504") << "the chat makes the user id a chat id";
    EXPECT_EQ(chat->msg().m_chatType, 0);
    tab->dismissViewControllerAnimated(false);

    tab->searchBarCancelButtonClicked(tab->allsearchBar());
    // Cancelling brings back the section of groups and the five keys.
    EXPECT_EQ(all->numberOfSections(), 6);
}

// "取消" is there only while the field is edited or a search applies, and an
// open section's arrow points down.
TEST_F(ContactsTabTest, TheSearchCancelShowsWhileSearchingAndOpenSectionsPointDown)
{
    showTab();
    plat::SearchBar* bar = tab->groupedSearchBar();
    EXPECT_FALSE(bar->cancelButton()->isVisible());
    // A real click into the field starts the editing, so the button's appearance is tested along
    // the way a user takes.
    ASSERT_TRUE(testsupport::clickThroughWindow(bar->textField(), QPoint(20, 10)));
    EXPECT_TRUE(bar->cancelButton()->isVisible());
    ASSERT_TRUE(testsupport::clickThroughWindow(bar->cancelButton(), bar->cancelButton()->rect().center()));
    EXPECT_FALSE(bar->cancelButton()->isVisible());

    plat::TableView* table = tab->groupedTable();
    // Asks the table for the cell each time, because opening or closing a section may give the row
    // another cell. A closed section has no accessory view, so null stands for no arrow.
    auto arrowOf = [&](int row) {
        return table->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0))->accessoryView();
    };
    EXPECT_EQ(arrowOf(1), nullptr);
    plat::TableViewCell* teachers = table->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0));
    ASSERT_TRUE(testsupport::clickThroughWindow(teachers, teachers->rect().center()));
    ASSERT_NE(arrowOf(1), nullptr);
    EXPECT_EQ(arrowOf(1)->size(), QSize(13, 8)) << "wider than high: pointing down";
    // Opening "教师" must leave the other heading without an arrow.
    EXPECT_EQ(arrowOf(0), nullptr);
    window->grab().save(testsupport::screenshotFolder() + "/contacts_open_section.png");
    // Fetched again, as the cell clicked before may no longer be the one shown for this row. The
    // second click closes the section.
    teachers = table->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0));
    ASSERT_TRUE(testsupport::clickThroughWindow(teachers, teachers->rect().center()));
    EXPECT_EQ(arrowOf(1), nullptr);
}

TEST_F(ContactsTabTest, OpeningAGroupChatStoresAMissingGroupOnce)
{
    showTab();
    // The group must be missing at first, or the test couldn't tell that opening the chat stores
    // it. Its chat id is 1023 followed directly by the group id 99; a person's has an underscore
    // between the two, as in 1023_504.
    ASSERT_FALSE(store().queryGroupWith("102399"));
    tab->toggleMainRow(friendmainViewController::kGroups);
    // Row 2 is 数学兴趣小组, after the heading and the long group.
    ASSERT_TRUE(tab->groupedTable()->tapRowAtIndexPath(plat::IndexPath::forRow(2, 0)));
    auto* chat = qobject_cast<ChatMainViewController*>(tab->presentedViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->msg().m_chatId, "102399");
    EXPECT_EQ(chat->msg().m_chatType, 1);
    EXPECT_EQ(chat->msg().m_strOppositeSideName, "数学兴趣小组");
    const auto stored = store().queryGroupWith("102399");
    ASSERT_TRUE(stored);
    // All four members are stored, including 505 without a name and 501, who is also in the other
    // group.
    EXPECT_EQ(stored->m_arrMember.size(), 4);
    tab->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return tab->presentedViewController() == nullptr; }));

    ASSERT_TRUE(tab->groupedTable()->tapRowAtIndexPath(plat::IndexPath::forRow(2, 0)));
    // Opening the same chat again must not add the members a second time, which would make eight.
    // This query takes the plain group id, not the chat id.
    EXPECT_EQ(store().queryAllContactFromDBWith("99").size(), 4);
}

// Back from a chat whose input had the keyboard, the tab's search bar is
// left alone: not edited, and keys typed then do not reach it.
TEST_F(ContactsTabTest, LeavingAChatWhoseInputWasTappedLeavesTheSearchBarAlone)
{
    showTab();
    window->activateWindow();
    // Without an active window there is no keyboard focus, and the key checks below would say
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    tab->toggleMainRow(friendmainViewController::kGroups);
    // Covers both views, each with its own search bar, and both kinds of chat: row 2 of the
    // grouped table is a group, and the first row of section 1 is a person.
    const struct {
        const char* view;
        int segment;
        plat::SearchBar* bar;
        plat::TableView* table;
        plat::IndexPath chatRow;
    } cases[] = {
        {"grouped", 0, tab->groupedSearchBar(), tab->groupedTable(), plat::IndexPath::forRow(2, 0)},
        {"all", 1, tab->allsearchBar(), tab->alltable(), plat::IndexPath::forRow(0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(c.segment));
        plat::TableViewCell* row = c.table->cellForRowAtIndexPath(c.chatRow);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(testsupport::clickThroughWindow(row, row->rect().center()));
        auto* chat = qobject_cast<ChatMainViewController*>(tab->presentedViewController());
        ASSERT_NE(chat, nullptr);
        plat::TextView* input = chat->m_mainView()->m_input->m_comment;
        ASSERT_TRUE(testsupport::clickThroughWindow(input, QPoint(10, 10)));
        ASSERT_TRUE(input->isFirstResponder());
        // The key goes to the window and not to a chosen view, so the focus decides where it
        // lands. That it arrives in the input proves the chat really had the keyboard.
        QTest::keyClick(window->windowHandle(), 'a');
        EXPECT_EQ(input->text(), "a");

        plat::Button* back = chat->m_mainView()->m_backBtn;
        ASSERT_TRUE(testsupport::clickThroughWindow(back, back->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return tab->presentedViewController() == nullptr; }));
        // Focus could be handed on after the chat has gone. The keys are sent once things have
        // settled, so that such a late change would be caught.
        ASSERT_TRUE(testsupport::waitForIdle());
        for (char key : {'x', 'y', 'z'})
            QTest::keyClick(window->windowHandle(), key);
        // Three signs that the bar wasn't touched: it has no focus, it shows no cancel button and
        // none of the typed keys is in it.
        EXPECT_FALSE(c.bar->textField()->isFirstResponder());
        EXPECT_FALSE(c.bar->cancelButton()->isVisible());
        EXPECT_EQ(c.bar->text(), "");
        savePicture(window.get(), QStringLiteral("im_contacts_back_from_chat_%1").arg(c.view));
    }
}

TEST_F(ContactsTabTest, AFailedOrUnreadableListKeepsOrEmptiesTheLists)
{
    showTab();
    // A request without an answer must leave the six persons as they are, while the readable reply
    // further down, which has no "list", empties them.
    server.onCommand("iclass_group_list", StandInReply::closeWithoutAnswer());
    tab->reloadfriendlist();
    // Nothing in the tab is expected to change, so the test waits on the server's side for the
    // request to be dealt with.
    ASSERT_TRUE(server.waitForCommandHandled("iclass_group_list"));
    EXPECT_EQ(tab->friendslist().size(), 6);

    server.onCommand("iclass_group_list", StandInReply::json(R"({"code":"0","value":""})"));
    tab->reloadfriendlist();
    ASSERT_TRUE(waitUntil([&] { return tab->friendslist().isEmpty(); }));
    EXPECT_TRUE(tab->grouplist().isEmpty());
    EXPECT_EQ(rowTexts(tab->groupedTable(), 0), (QStringList{"群组", "教师", "家长"}));
}

TEST_F(ContactsTabTest, AGroupDissolvedWhileTheTabIsShownLeavesItAtOnce)
{
    showTab();
    tab->toggleMainRow(friendmainViewController::kGroups);
    ASSERT_EQ(tab->grouplist().size(), 2);
    // Three headings and two groups make five rows, so four must be left at the end.
    const int rowsBefore = tab->groupedTable()->numberOfRowsInSection(0);
    // The two replies set below are meant for the two refreshes this test causes. A request still
    // open from the tab's appearing could take one of them.
    ASSERT_TRUE(server.waitForReplies(server.requestCount())); // the requests of its appearing

    // A refresh the tab asked earlier is answered only after the one the
    // dissolution asks for, with the list as it was before.
    const StandInReply both =
        groupList({groupEntry("88", kLongGroup, 0, {{"501", "王老师", 1}, {"502", "李妈妈", 3}, {"503", "Tom", 3}}),
                   groupEntry("99", QStringLiteral("数学兴趣小组"), 1,
                              {{"501", "王老师", 1}, {"504", "李妈妈", 3}, {"505", "", 3}, {"506", "赵老师", 1}})});
    // The owner dissolves 数学兴趣小组: the service lists the other group only,
    // and the push of the dissolution reaches the app.
    const StandInReply one =
        groupList({groupEntry("88", kLongGroup, 0, {{"501", "王老师", 1}, {"502", "李妈妈", 3}, {"503", "Tom", 3}})});
    // The replies are handed out in order: the first request gets the old list, which is held
    // back, and the next gets the new one at once. This turns the order of the answers round.
    server.onCommand("iclass_group_list", QList{both.heldBack(), one});
    plat::NotificationCenter::defaultCenter().postNotificationName(IMReloadGroupList); // a group was joined
    // Waits until the first refresh has reached the server and holds the old list. Posting the
    // dissolution earlier could let its request take that reply instead.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    plat::NotificationCenter::defaultCenter().postNotificationName(
        GROUP_DISSOLVE_IDENTIFIER, QVariantMap{{"id", "99"}, {"aps", QVariantMap{{"alert", "群组已解散"}}}});
    ASSERT_TRUE(waitUntil([&] { return tab->grouplist().size() == 1; }));
    // Let go after the new list has been applied, so the old one really arrives last.
    server.releaseHeld();
    // The old list must have been delivered before the checks, or they would pass simply because
    // it hadn't come yet.
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));

    EXPECT_EQ(tab->grouplist().size(), 1) << "the older lists answered late are not applied";
    // Stops the test on an empty list, as first() on the next line needs an element.
    ASSERT_FALSE(tab->grouplist().isEmpty());
    EXPECT_EQ(tab->grouplist().first().name, kLongGroup);
    EXPECT_EQ(tab->groupedTable()->numberOfRowsInSection(0), rowsBefore - 1) << "its row went";
    // 504, 505 and 506 were in the dissolved group alone and go with it. 501 was in both groups
    // and stays.
    EXPECT_EQ(tab->friendslist().size(), 3) << "with the persons only it held";
    savePicture(window.get(), "im_contacts_after_dissolve");
}

TEST_F(ContactsTabTest, WithTheServiceStoppedTheTabSaysSoAndKeepsItsContacts)
{
    // Collects the texts of all HUDs on a view, as more than one can be up at a time.
    auto messages = [](QWidget* view) {
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            texts << hud->labelText();
        return texts;
    };
    showTab();
    server.stop();
    tab->reloadfriendlist();
    ASSERT_TRUE(waitUntil([&] { return messages(tab->view()).contains("网络连接失败，请稍后重试"); }));
    EXPECT_EQ(tab->friendslist().size(), 6);
    EXPECT_EQ(tab->grouplist().size(), 2);
    // While there are contacts to show, the failure is told by the HUD and the table carries no
    // notice of its own.
    EXPECT_EQ(LoadFailureNotice::textIn(tab->groupedTable()), "");

    // Opened while the service is away.
    tab = show(new friendmainViewController());
    ASSERT_TRUE(
        waitUntil([&] { return LoadFailureNotice::textIn(tab->groupedTable()) == "网络连接失败，请稍后重试"; }));
    EXPECT_EQ(rowTexts(tab->groupedTable(), 0), (QStringList{"群组", "教师", "家长"}));
    // The HUD goes away and the notice stays, so the picture shows what a user is left with.
    ASSERT_TRUE(waitUntil([&] { return messages(tab->view()).isEmpty(); }));
    savePicture(window.get(), "im_contacts_offline");
}

TEST_F(ContactsTabTest, PicturesOfBothViews)
{
    showTab();
    // Both sections are opened so that the picture holds group rows as well as persons.
    tab->toggleMainRow(friendmainViewController::kGroups);
    tab->toggleMainRow(friendmainViewController::kTeachers);
    savePicture(window.get(), "im_contacts_grouped");
    ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(1));
    savePicture(window.get(), "im_contacts_all");
    EXPECT_TRUE(tab->alltable()->isVisible());
}

// Avatars come from anyone: one of a few hundred bytes that declares a
// picture of gigabytes, or thousands of scans, is refused off the main
// thread in passing (the default avatar stays), while a real one shows.
TEST_F(ContactsTabTest, AvatarsThatDeclareHugePicturesAreRefusedCheaplyAndRealOnesShow)
{
    const QList<testsupport::HostileJpeg> hostile = testsupport::segmentLengthVariants();
    const QStringList persons{"501", "502", "503", "504", "505"};
    // Each of these persons gets one of the files, and the loop below uses one index for both
    // lists, so their sizes must match. 506 is left out and gets the real picture.
    ASSERT_EQ(hostile.size(), persons.size());
    // A single colour, so that any pixel tells whether this picture is shown; the check at the end
    // looks for its red of 200.
    QImage face(120, 120, QImage::Format_RGB32);
    face.fill(QColor(200, 90, 40));
    const QByteArray real = testsupport::jpegOf(face, false, 90);
    // Held back until the rows have asked for them: what is measured is
    // what their arrival costs.
    const QString avatars = QStringLiteral("/classSpace/upload/header/small/%1.jpg");
    for (int i = 0; i < persons.size(); ++i)
        server.onPath(avatars.arg(persons[i]), StandInReply::text(hostile[i].bytes, "image/jpeg").heldBack());
    server.onPath(avatars.arg("506"), StandInReply::text(real, "image/jpeg").heldBack());

    showTab();
    ASSERT_TRUE(waitUntil([&] { return tab->segment()->isVisible(); }));
    ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(1));
    plat::TableView* all = tab->alltable();
    // The rows on screen by person; asked again after the pictures came, as
    // the table may have laid its cells out anew meanwhile.
    const auto rowsShown = [all] {
        QHash<QString, WixSubCell*> rows;
        for (int section = 1; section < all->numberOfSections(); ++section)
            for (int row = 0; row < all->numberOfRowsInSection(section); ++row)
                if (auto* cell =
                        qobject_cast<WixSubCell*>(all->cellForRowAtIndexPath(plat::IndexPath::forRow(row, section))))
                    rows.insert(cell->userimid, cell);
        return rows;
    };
    QHash<QString, WixSubCell*> rows = rowsShown();
    // All six have to be on screen at once, since a row that isn't shown may not ask for its
    // picture.
    ASSERT_EQ(rows.size(), 6);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(persons.begin(), persons.end(),
                           [&](const QString& id) { return !server.requestsTo(avatars.arg(id)).isEmpty(); });
    }));
    // The key of the default avatar. A refused file has to leave this very image in the cell, and
    // comparing keys is enough to show it.
    const qint64 placeholder = plat::Image::named(QStringLiteral("avatar_0.png")).cacheKey();

    // Started once the files have been asked for and before any is released, so the showing of the
    // tab isn't counted.
    testsupport::CostWatch cost;
    server.releaseHeld();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The cells are fetched anew in every pass, as old ones may have been replaced. The
            // size is checked too, because none_of is true for an empty collection and would end
            // the wait too early.
            rows = rowsShown();
            return rows.size() == 6 && std::none_of(rows.begin(), rows.end(), [](WixSubCell* cell) {
                       return cell->picture->isLoading();
                   });
        },
        60000));
    // Stopped before the results are read, so the work of the checks isn't measured.
    cost.stop();
    std::printf("cost: %s\n", qPrintable(cost.summary()));
    for (const QString& id : persons)
        EXPECT_EQ(rows[id]->picture->image().cacheKey(), placeholder) << qPrintable(id);
    // The real picture came in the same batch, so refusing the others must not keep a good one
    // from being decoded and shown.
    EXPECT_EQ(rows["506"]->picture->image().toImage().pixelColor(10, 10).red(), 200);
    EXPECT_LT(cost.peakGrowthMb(), 50);
    // The decodes' own work, not the whole process's (its servers, the
    // test's waiting): a file that would cost seconds to decode is refused
    // before it does.
    EXPECT_LT(cost.decodingCpuMs(), testsupport::cpuAllowanceMs(100));
    // Even if the total work is small, the main thread must not be held up for long at a stretch,
    // which a user would feel as a stutter.
    EXPECT_LE(cost.longestStallMs(), testsupport::cpuAllowanceMs(50));
    window->grab().save(testsupport::screenshotFolder() + "/contacts_hostile_avatars.png");
}
