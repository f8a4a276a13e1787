/*
 * Shows the user's score as one large number. Loading the view creates the label first and then
 * asks the shared client for the score, so that either outcome has a label to write into. Until
 * the answer comes the label is blank.
 */
#include "rewards/jifengViewController.h"

#include "rewards/RewardsLook.h"

#include "app/screens/ViewUtil.h"

#include "services/SpeHttpClicent.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

jifengViewController::jifengViewController()
{
    // Holds only until the view loads, when viewDidLoad sets a shorter title.
    setTitle(QStringLiteral("我的积分"));
}

void jifengViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    view()->setBackgroundColor(RewardsLook::groundGrey());
    jifenglabel_ = new plat::Label(QRect(20, 40, view()->width() - 40, 60), view());
    jifenglabel_->setFont(plat::Font::boldSystemFont(36));
    jifenglabel_->setTextColor(QColor(240, 138, 36));
    jifenglabel_->setTextAlignment(Qt::AlignCenter);
    jifenglabel_->show();

    // Both callbacks hold this guarded pointer instead of the screen itself, so an answer that
    // comes after the screen has closed does nothing.
    QPointer<jifengViewController> self(this);
    SpeHttpClicent::sharedClient().getScore(
        [self](const QVariant& reply) {
            // A reply without a score shows 0.
            if (self && self->jifenglabel_)
                self->jifenglabel_->setText(
                    QString::number(plat::intValue(plat::valueForKey(reply, QStringLiteral("score")))));
        },
        [self](const QVariant&, const plat::HttpError&) {
            // A failed request shows words instead of 0, so it cannot be mistaken for a real score
            // of 0.
            if (self && self->jifenglabel_)
                self->jifenglabel_->setText(QStringLiteral("获取失败"));
        });
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    }));
    setTitle(QStringLiteral("积分"));
}
