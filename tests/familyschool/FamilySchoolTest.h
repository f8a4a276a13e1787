#pragma once

#include "tests/appsupport/ScreenTest.h"
#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Posts.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"
#include "app/shell/FeatureScreens.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QVariantList>

#include <memory>

using testsupport::takeAlert;

// A family-school test against a loopback terminal (and community) server,
// with a window to put screens in. signInAsTeacher / signInAsParent fill the
// sign-in state and the login record the requests read.
class FamilySchoolTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The hub's tiles make the album, feed and net-disk screens the way
        // the running app does.
        FeatureScreens::install();
    }

    static void signInAsParent() { signInAs(appsupport::parentAccount("lijiazhang", QStringLiteral("李家长"))); }
};

using testsupport::Posts;
