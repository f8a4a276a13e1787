#pragma once

#include "tests/appsupport/ScreenTest.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Posts.h"
#include "tests/support/Screenshots.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QObject>
#include <QVariantList>

#include <memory>

using testsupport::takeAlert;

// A feed test against a loopback terminal server, with a window to put
// screens in and a signed-in teacher (王芳) or parent (李明家长).
class FeedTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        signInAsTeacher();
    }

    static void signInAsTeacher() { signInAs(appsupport::teacherAccount(QStringLiteral("王芳"))); }
};

using testsupport::Posts;
