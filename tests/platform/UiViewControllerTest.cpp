/*
 * Checks the order of appearance calls, the ownership of screens and the contents of the
 * navigation bar across windows, navigation stacks, tab bars and presentations. The recording
 * controllers a test makes write into one shared log, so a test acts on the hierarchy and then
 * compares the log with a list such as "A.viewDidLoad". Screens are also filed by name in
 * QPointers, which turn null on deletion and so show when a container let go of its screen. The
 * helpers that show a window empty the log afterwards, so it holds only what the tested step
 * caused. Deletions that wait for the event loop are awaited with waitUntil instead of being
 * asserted at once.
 */
#include "tests/platform/UiTestSupport.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

using plat::NavigationController;
using plat::TabBarController;
using plat::ViewController;

// The members are public because the case lambdas reach them through a reference to this base
// class, which protected access from the test classes derived by TEST_F would not allow.
class ViewControllerLifeCycleTest : public testsupport::AppTest {
public:
    // Returns a screen that nothing owns yet: the caller hands it to a window, stack or presenter,
    // or deletes it.
    RecordingController* make(const QString& name)
    {
        auto* vc = new RecordingController(name, &log);
        // Making a second screen under the same name only redirects this entry. The earlier screen
        // lives on, because a QPointer does not own.
        screens[name] = vc;
        return vc;
    }
    // A visible window whose root is `root`; the log starts empty after it.
    void show(ViewController* root)
    {
        window = std::make_unique<plat::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        log.clear();
    }
    // Names run from bottom to top: showStack({"A", "B"}) leaves B on screen and A below it with
    // its view not yet loaded, which is why the pop cases expect A.viewDidLoad.
    NavigationController* showStack(const QStringList& names)
    {
        auto* nav = new NavigationController();
        QList<ViewController*> list;
        for (const QString& name : names)
            list << make(name);
        nav->setViewControllers(list);
        show(nav);
        return nav;
    }

    QStringList log;
    std::map<QString, QPointer<RecordingController>> screens;
    // Declared last so that it is destroyed first: the screens that go with the window hold a
    // pointer to the log, which must outlive them.
    std::unique_ptr<plat::Window> window;
};

TEST_F(ViewControllerLifeCycleTest, ViewLoadsOnFirstUseNotAtCreation)
{
    // Creation alone must neither build the view nor log anything. The first call of view() does
    // both, and the second returns the same object without a second log entry.
    RecordingController* a = make("A");
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log.isEmpty());
    plat::View* view = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), view);
    EXPECT_EQ(log, QStringList{"A.viewDidLoad"});
    EXPECT_EQ(view->size(), QSize(320, 568));
    // This screen never entered a container, so the test has to delete it itself.
    delete a;
}

TEST_F(ViewControllerLifeCycleTest, CallsComeInThePlatformOrder)
{
    struct Case {
        const char* name;
        // Takes the fixture as an argument, since the table's lambdas capture nothing from the
        // test around them.
        std::function<void(ViewControllerLifeCycleTest&)> setupAndAct;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"window shows its root",
         [](auto& t) {
             // Builds the window by hand because show() would clear the very calls this case is
             // about.
             t.window = std::make_unique<plat::Window>();
             t.window->setRootViewController(t.make("A"));
             t.window->makeKeyAndVisible();
         },
         {"A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}},
        {"push",
         [](auto& t) { t.showStack({"A"})->pushViewController(t.make("B"), true); },
         {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"}},
        {"pop",
         [](auto& t) {
             t.showStack({"A", "B"})->popViewControllerAnimated(true);
         },
         {"A.viewDidLoad", "B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"}},
        {"pop to root skips the screens between",
         [](auto& t) {
             // B is neither loaded nor told anything: only the screen that leaves and the one that
             // appears are logged.
             t.showStack({"A", "B", "C"})->popToRootViewControllerAnimated(true);
         },
         {"A.viewDidLoad", "C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear"}},
        {"pop to a given screen",
         [](auto& t) {
             NavigationController* nav = t.showStack({"A", "B", "C", "D"});
             // Removes both D and C in one step. C was covered and stays silent, and A, below the
             // target, is not loaded.
             nav->popToViewController(t.screens["B"], false);
         },
         {"B.viewDidLoad", "D.viewWillDisappear", "B.viewWillAppear", "D.viewDidDisappear", "B.viewDidAppear"}},
        {"set the stack",
         [](auto& t) {
             NavigationController* nav = t.showStack({"A"});
             // A is already in the stack and stays below C, so the calls come in the same order as
             // for a push.
             nav->setViewControllers({t.screens["A"], t.make("C")});
         },
         {"C.viewDidLoad", "A.viewWillDisappear", "C.viewWillAppear", "A.viewDidDisappear", "C.viewDidAppear"}},
        {"present over a stack",
         [](auto& t) {
             NavigationController* nav = t.showStack({"A"});
             // The completion writes to the same log, which pins it after the last appearance
             // call. Unlike a push, a presentation tells the new screen it appeared before the old
             // one hears that it disappeared.
             t.screens["A"]->presentViewController(t.make("P"), true, [&t] { t.log << "completion"; });
             (void)nav;
         },
         {"P.viewDidLoad", "A.viewWillDisappear", "P.viewWillAppear", "P.viewDidAppear", "A.viewDidDisappear",
          "completion"}},
        {"dismiss from the presented screen",
         [](auto& t) {
             t.show(t.make("A"));
             t.screens["A"]->presentViewController(t.make("P"), false);
             t.log.clear();
             // Asked of the presented screen itself, which has presented nothing, so the request
             // closes P.
             t.screens["P"]->dismissViewControllerAnimated(true, [&t] { t.log << "completion"; });
         },
         {"P.viewWillDisappear", "A.viewWillAppear", "A.viewDidAppear", "P.viewDidDisappear", "completion"}},
        {"dismiss a chain from the bottom shows only its top leaving",
         [](auto& t) {
             t.show(t.make("A"));
             t.screens["A"]->presentViewController(t.make("P"), false);
             t.screens["P"]->presentViewController(t.make("Q"), false);
             t.log.clear();
             // Both P and Q go, yet P gets no calls because Q already covered it. The log goes
             // straight from Q to A.
             t.screens["A"]->dismissViewControllerAnimated(false);
         },
         {"Q.viewWillDisappear", "A.viewWillAppear", "A.viewDidAppear", "Q.viewDidDisappear"}},
        {"switch tabs",
         [](auto& t) {
             auto* tabs = new TabBarController();
             tabs->setViewControllers({t.make("A"), t.make("B")});
             t.show(tabs);
             // Index 0 was on show until here, so B's view is loaded only by this selection.
             tabs->setSelectedIndex(1);
         },
         {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"}},
        {"replace the window's root",
         [](auto& t) {
             t.show(t.make("A"));
             t.window->setRootViewController(t.make("B"));
         },
         {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a window and with no named screens, so names can be reused.
        // Cases that go through show() have the log emptied once more after their setup.
        log.clear();
        screens.clear();
        window.reset();
        c.setupAndAct(*this);
        EXPECT_EQ(log, c.expected) << log.join(", ").toStdString();
    }
}

TEST_F(ViewControllerLifeCycleTest, ScreensOffAnyVisibleWindowGetNoAppearanceCalls)
{
    // The stack is never put in a window. Pushing and popping change its list, but log no
    // appearance call and not even a viewDidLoad.
    NavigationController nav(make("A"));
    nav.pushViewController(make("B"), false);
    nav.popViewControllerAnimated(false);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(nav.viewControllers().size(), 1);
}

TEST_F(ViewControllerLifeCycleTest, ASecondPresentationIsRefused)
{
    show(make("A"));
    screens["A"]->presentViewController(make("P"), false);
    log.clear();
    bool completed = false;
    // Held in a QPointer so that the test can see the refused screen being deleted without owning
    // it.
    QPointer<RecordingController> second = make("Q");
    screens["A"]->presentViewController(second, false, [&] { completed = true; });

    // A refusal is silent: the completion does not run, nothing is logged, and P stays linked to A
    // in both directions.
    EXPECT_FALSE(completed);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(screens["A"]->presentedViewController(), screens["P"]);
    EXPECT_EQ(screens["P"]->presentingViewController(), screens["A"]);
    // Nobody took the refused screen: it goes away.
    EXPECT_TRUE(testsupport::waitUntil([&] { return second.isNull(); }));
}

TEST_F(ViewControllerLifeCycleTest, PresentingFromInsideAStackUsesTheStackAsPresenter)
{
    NavigationController* nav = showStack({"A", "B"});
    screens["B"]->presentViewController(make("P"), false);
    // The two directions differ on purpose: P names the whole stack as its presenter, while B,
    // which made the request, still finds P as its presented screen.
    EXPECT_EQ(screens["P"]->presentingViewController(), nav);
    EXPECT_EQ(screens["B"]->presentedViewController(), screens["P"]);
    EXPECT_EQ(nav->visibleViewController(), screens["P"]);
    EXPECT_TRUE(screens["P"]->view()->isVisible());
    // The stack's view is hidden while P covers it, and B must be visible again once P is
    // dismissed.
    EXPECT_FALSE(nav->view()->isVisible());

    screens["P"]->dismissViewControllerAnimated(false);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(screens["B"]->view()->isVisible());
}

TEST_F(ViewControllerLifeCycleTest, AStackPresentedWithItsScreenLoadedFitsTheScreensSubviewsBelowItsBar)
{
    // The screen's view is sized while the stack is not on screen yet: its
    // flexible subviews still follow it, and a fixed one keeps its place.
    show(make("A"));
    // Calling view() below loads the screen at full screen size, before any stack exists that
    // could shrink it.
    auto* top = make("T");
    auto* filling = new plat::View(top->view()->rect(), top->view());
    filling->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    auto* footer = new plat::View(QRect(0, plat::kScreenHeight - 40, 320, 40), top->view());
    // Only the top margin may change, so the footer keeps its height and its distance from the
    // bottom edge. With a screen of 568 and a bar of 64, its top moves from 528 to 464.
    footer->setAutoresizingMask(plat::View::FlexibleTopMargin);
    // No autoresizing mask is set, so this frame must come through the resize unchanged.
    auto* fixed = new plat::View(QRect(10, 10, 50, 50), top->view());
    screens["A"]->presentViewController(new NavigationController(top), false);
    const QRect content(0, 0, plat::kScreenWidth, plat::kScreenHeight - plat::kTopBarHeight);
    EXPECT_EQ(top->view()->rect(), content);
    EXPECT_EQ(filling->frame(), content);
    EXPECT_EQ(footer->frame(), QRect(0, content.height() - 40, 320, 40));
    EXPECT_EQ(fixed->frame(), QRect(10, 10, 50, 50));
}

TEST_F(ViewControllerLifeCycleTest, ScreensLeavingAStackAreReleasedUnlessKept)
{
    NavigationController* nav = showStack({"A"});
    QObject keeper;
    auto* kept = make("K");
    // A parent set before the push marks the screen as kept. The stack becomes its parent while it
    // is inside and gives it back to the keeper when it leaves.
    kept->setParent(&keeper);
    nav->pushViewController(make("B"), false);
    nav->pushViewController(kept, false);
    EXPECT_EQ(kept->parent(), nav);

    const QList<ViewController*> popped = nav->popToRootViewControllerAnimated(false);
    // The two are B and K. B had no parent to return to, so it is deleted, though only once the
    // event loop runs.
    EXPECT_EQ(popped.size(), 2);
    EXPECT_TRUE(testsupport::waitUntil([&] { return screens["B"].isNull(); }));
    ASSERT_FALSE(screens["K"].isNull());
    EXPECT_EQ(kept->parent(), &keeper);
    EXPECT_EQ(kept->navigationController(), nullptr);

    // A kept screen can be pushed again.
    nav->pushViewController(kept, false);
    EXPECT_EQ(nav->topViewController(), kept);
}

TEST_F(ViewControllerLifeCycleTest, DeletingAScreenInsideContainersIsSafe)
{
    NavigationController* nav = showStack({"A", "B", "C"});
    // B is covered by C, so this takes a screen out of the middle of the stack. Deleting C
    // afterwards removes the visible top, and A has to come on screen.
    delete screens["B"].data();
    EXPECT_EQ(nav->viewControllers().size(), 2);
    delete screens["C"].data();
    EXPECT_EQ(nav->topViewController(), screens["A"]);
    EXPECT_TRUE(screens["A"]->view()->isVisible());

    screens["A"]->presentViewController(make("P"), false);
    // Deleting a presented screen must have the effect of a dismissal: the link is cleared and the
    // stack's view is shown again.
    delete screens["P"].data();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(nav->view()->isVisible());

    window.reset(); // the window takes its root and everything in it along
    EXPECT_TRUE(screens["A"].isNull());
}

// A popped screen is deleted on a later pass of the event loop; the window
// and its stack can go before that, and the screen's own widgets must still
// be there for its destructor.
TEST_F(ViewControllerLifeCycleTest, APoppedScreenKeepsItsViewWhenItsStackGoesFirst)
{
    NavigationController* nav = showStack({"A", "B", "C"});
    // A child of C's view, used to tell whether the widgets live as long as their screen.
    QPointer<plat::Label> label(new plat::Label(screens["C"]->view()));
    QPointer<plat::View> middle(screens["B"]->view());
    ASSERT_EQ(nav->popViewControllerAnimated(false), screens["C"].data());
    // B leaves by replacement where C left by a pop, so both ways out of a stack are covered.
    nav->setViewControllers({screens["A"]}, false);

    // The event loop has not run since the pop, so B and C are still waiting for deletion when the
    // window goes. A was still in the stack and goes at once.
    window.reset();
    EXPECT_TRUE(screens["A"].isNull());
    ASSERT_FALSE(screens["C"].isNull());
    EXPECT_FALSE(label.isNull()) << "the popped screen's widgets went with the stack";
    EXPECT_FALSE(middle.isNull()) << "the replaced screen's view went with the stack";
    EXPECT_TRUE(testsupport::waitUntil([&] { return screens["C"].isNull() && screens["B"].isNull(); }));
    EXPECT_TRUE(label.isNull());
    EXPECT_TRUE(middle.isNull());
}
TEST_F(ViewControllerLifeCycleTest, AScreenCanMakeItselfTheRootWhileBeingPresented)
{
    // A screen that, when its view loads, replaces the window's root with
    // itself (a signed-in frame presented by the login page does so).
    class SelfRooting : public RecordingController {
    public:
        using RecordingController::RecordingController;
        // Has to be set before the screen is presented, because viewDidLoad uses it.
        plat::Window* window = nullptr;

    protected:
        void viewDidLoad() override
        {
            RecordingController::viewDidLoad();
            // Runs in the middle of presentViewController, so the window takes over a screen that
            // is just being presented.
            window->setRootViewController(this);
        }
    };
    NavigationController* nav = showStack({"Login"});
    // Watches the replaced root, which is deleted on a later pass of the event loop.
    QPointer<NavigationController> oldRoot(nav);
    auto* frame = new SelfRooting("Frame", &log);
    frame->window = window.get();
    bool completed = false;
    screens["Login"]->presentViewController(frame, true, [&] { completed = true; });

    // The completion still runs, although the frame ends up as the root and has no presenter.
    EXPECT_TRUE(completed);
    EXPECT_EQ(window->rootViewController(), frame);
    EXPECT_EQ(frame->presentingViewController(), nullptr);
    EXPECT_TRUE(frame->isVisible());
    // This is the order of a replaced root, with Login.viewDidDisappear before
    // Frame.viewDidAppear, and not that of a presentation.
    EXPECT_EQ(log, (QStringList{"Frame.viewDidLoad", "Login.viewWillDisappear", "Frame.viewWillAppear",
                                "Login.viewDidDisappear", "Frame.viewDidAppear"}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return oldRoot.isNull(); }));
}

TEST_F(ViewControllerLifeCycleTest, AScreenPresentedWhileItsPresenterAppearsIsToldItAppeared)
{
    // A frame that makes itself the root as its view loads, and whose
    // viewWillAppear presents a screen (a notice the app was opened from).
    class Frame : public RecordingController {
    public:
        using RecordingController::RecordingController;
        plat::Window* window = nullptr;
        ViewController* notice = nullptr;

    protected:
        void viewDidLoad() override
        {
            RecordingController::viewDidLoad();
            window->setRootViewController(this);
        }
        void viewWillAppear(bool animated) override
        {
            RecordingController::viewWillAppear(animated);
            // The exchange clears the member before presenting. viewWillAppear runs again when the
            // notice is dismissed, and without this it would present the same screen a second
            // time.
            if (notice)
                presentViewController(std::exchange(notice, nullptr), false);
        }
    };
    showStack({"Login"});
    auto* frame = new Frame("Frame", &log);
    frame->window = window.get();
    frame->notice = make("Notice");
    screens["Login"]->presentViewController(frame, true);

    EXPECT_EQ(window->rootViewController(), frame);
    EXPECT_EQ(frame->presentedViewController(), screens["Notice"]);
    EXPECT_TRUE(screens["Notice"]->isVisible());
    // The frame is the root, but the notice covers it, so it does not count as visible.
    EXPECT_FALSE(frame->isVisible());
    // The notice's presentation runs nested inside the frame's own appearance. The frame therefore
    // goes from viewWillAppear to viewWillDisappear without a viewDidAppear, and Login's
    // viewDidDisappear, part of the outer change, comes last.
    EXPECT_EQ(log, (QStringList{"Frame.viewDidLoad", "Login.viewWillDisappear", "Frame.viewWillAppear",
                                "Notice.viewDidLoad", "Frame.viewWillDisappear", "Notice.viewWillAppear",
                                "Notice.viewDidAppear", "Frame.viewDidDisappear", "Login.viewDidDisappear"}));

    // Dismissed, the frame appears in its turn.
    log.clear();
    // Called on the presenter this time, which closes the screen it presented.
    frame->dismissViewControllerAnimated(false);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(log, (QStringList{"Notice.viewWillDisappear", "Frame.viewWillAppear", "Frame.viewDidAppear",
                                "Notice.viewDidDisappear"}));
}

TEST_F(ViewControllerLifeCycleTest, APushFromInsideAnAppearanceCallRunsAfterTheCurrentOne)
{
    class Pusher : public RecordingController {
    public:
        using RecordingController::RecordingController;
        ViewController* next = nullptr;

    protected:
        void viewWillAppear(bool animated) override
        {
            RecordingController::viewWillAppear(animated);
            // Here too the member is emptied first, so C is pushed once even if B appears again
            // later.
            if (next)
                navigationController()->pushViewController(std::exchange(next, nullptr), false);
        }
    };
    NavigationController* nav = showStack({"A"});
    auto* b = new Pusher("B", &log);
    b->next = make("C");
    nav->pushViewController(b, false);
    // The five calls of B's push are complete before the five of C's begin, unlike a presentation
    // made from the same callback, which nests. Both pushes are done when pushViewController
    // returns, as nothing is awaited here.
    EXPECT_EQ(log, (QStringList{"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                "B.viewDidAppear", "C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear",
                                "B.viewDidDisappear", "C.viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 3);
}

// Reuses the fixture under a suite name of its own. The tests of the base suite are not run again
// for it.
class NavigationBarTest : public ViewControllerLifeCycleTest {};

TEST_F(NavigationBarTest, ShowsTheTopTitleItemsAndABackButtonThatPops)
{
    NavigationController* nav = showStack({"A"});
    // The title is set while A is already on show, so the bar has to follow changes and not only
    // pushes.
    screens["A"]->setTitle(QStringLiteral("消息"));
    plat::NavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("消息"));
    // With a single screen in the stack there is nothing to go back to, hence no button.
    EXPECT_EQ(bar->backButton(), nullptr);

    RecordingController* b = make("B");
    b->setTitle(QStringLiteral("详情"));
    int saved = 0;
    b->navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(QStringLiteral("保存"), [&] { ++saved; }));
    nav->pushViewController(b, true);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("详情"));
    ASSERT_NE(bar->backButton(), nullptr);
    // The back button carries the title of the screen below, not that of the one on show.
    EXPECT_EQ(bar->backButton()->currentTitle(), QStringLiteral("消息"));

    // Looks up the view the bar made for the item. The cast checks that an item made from text is
    // shown as a button.
    auto* save = qobject_cast<plat::Button*>(bar->viewForItem(b->navigationItem()->rightBarButtonItem()));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->tap());
    EXPECT_EQ(saved, 1);

    // The content lies below the bar, or fills the view when it is hidden.
    EXPECT_EQ(b->view()->geometry(), QRect(0, 64, 320, 504));
    nav->setNavigationBarHidden(true);
    EXPECT_EQ(b->view()->geometry(), QRect(0, 0, 320, 568));
    EXPECT_FALSE(nav->tapBackButton()); // a hidden bar takes no touches
    // The bar has to be back before the next tap, since the same call was refused while it was
    // hidden.
    nav->setNavigationBarHidden(false);

    EXPECT_TRUE(nav->tapBackButton());
    EXPECT_EQ(nav->topViewController(), screens["A"]);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("消息"));
}

TEST_F(NavigationBarTest, AnItemsOwnButtonStaysOnTheBarWhenTheBarIsRebuilt)
{
    NavigationController* nav = showStack({"A"});
    int tapped = 0;
    // Made without a parent and handed to the item below, so a rebuild that deleted the bar's old
    // views would take this button along.
    auto* own = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    own->addTarget([&] { ++tapped; });
    screens["A"]->navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(own));
    // Each of these rebuilds the bar's views.
    screens["A"]->setTitle(QStringLiteral("设置"));
    screens["A"]->navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(QStringLiteral("保存"), [] {}));
    // Compares pointers: the bar must show this very button again, not a copy, and its target must
    // still fire.
    EXPECT_EQ(nav->navigationBar()->viewForItem(screens["A"]->navigationItem()->leftBarButtonItem()), own);
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->tap());
    EXPECT_EQ(tapped, 1);
}
