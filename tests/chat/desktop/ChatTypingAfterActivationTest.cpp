// The chat input and the contacts' search field (the header of the contacts'
// table, so a field in a scroll view) typed into right after the click that
// brings the app's window up from behind another program's window, on a real
// X desktop with a window manager (tests/support/XDesktop.h).
#include "tests/chat/ChatScreenTestSupport.h"

#include "im/friendmainViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextView.h"
#include "tests/support/Waits.h"
#include "tests/support/XDesktop.h"

#include <QtTest/QTest>

#include <cstdio>

using testsupport::ComingUp;
using testsupport::DesktopInput;

namespace {

// One click into the input, the other program's window active before it,
// and every key typed next is in the input, also when the window manager
// passes the click on after those keys or the other program asks for its
// window late: 20 tries for each way the window comes up (5 where a held
// process makes the order certain). One test per screen, so
// each has the time a loaded machine takes.
class DesktopChatTypingTest : public ChatScreenTest {
protected:
    void typeAfterEachWayOfComingUp(const char* screenName);
};

void DesktopChatTypingTest::typeAfterEachWayOfComingUp(const char* screenName)
{
    testsupport::OtherProgram other;
    ASSERT_TRUE(other.isShown()) << other.failure().toStdString();
    ADTIMGroup group;
    group.m_strGroupId = QStringLiteral("102377");
    group.m_strId = QStringLiteral("77");
    group.m_strGroupName = QStringLiteral("三年级(2)班");
    group.m_strRole = QStringLiteral("1");
    ASSERT_TRUE(sqliteADO::saveGroupToDB(group));
    server.onCommand("iclass_group_list", testsupport::StandInReply::json(R"({"code":"0","value":"","list":[]})"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QStringList summary;
    for (ComingUp how : testsupport::kEveryWayOfComingUp) {
        const QString caseName = QString(screenName) + testsupport::comingUpName(how);
        SCOPED_TRACE(caseName.toStdString());
        DesktopInput input;
        if (QString(screenName) == "chat input") {
            plat::TextView* field = push(opening("102377", 1))->m_mainView()->m_input->m_comment;
            input = {field, field, [field] { return field->text(); }, [field] { field->setText({}); }};
        } else {
            auto* contacts = new friendmainViewController();
            nav->pushViewController(contacts, false);
            plat::SearchBar* search = contacts->groupedSearchBar();
            input = {search->textField(), search->textField(), [search] { return search->text(); },
                     [search] { search->setText({}); }};
        }
        ASSERT_TRUE(testsupport::waitForIdle());

        const int tries = testsupport::triesToShow(how);
        const QStringList lost = testsupport::typeAfterComingUp(other, window.get(), input, how, tries);
        summary << QStringLiteral("%1: lost %2 of %3").arg(caseName).arg(lost.size()).arg(tries);
        EXPECT_TRUE(lost.isEmpty()) << lost.join('\n').toStdString();
        window->grab().save(
            testsupport::screenshotFolder()
            + QStringLiteral("/chat_desktop_typed_after_click_%1.png").arg(QString(screenName).replace(' ', '_')));
        input.input->resignFirstResponder();
        nav->popToRootViewControllerAnimated(false);
        ASSERT_TRUE(testsupport::waitForIdle());
    }
    std::printf("%s\n", qPrintable(summary.join('\n')));
}

} // namespace

TEST_F(DesktopChatTypingTest, EveryKeyTypedAfterTheClickThatBringsTheWindowUpArrivesInTheChatInput)
{
    typeAfterEachWayOfComingUp("chat input");
}

TEST_F(DesktopChatTypingTest, EveryKeyTypedAfterTheClickThatBringsTheWindowUpArrivesInTheContactsSearch)
{
    typeAfterEachWayOfComingUp("contacts search");
}
