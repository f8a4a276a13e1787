#include "familyschool/DetailParentViewController.h"

#include "platform/foundation/Values.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"

DetailParentViewController::DetailParentViewController() = default;

DetailParentViewController* DetailParentViewController::initWithInfo(const QVariantMap& info)
{
    auto* screen = new DetailParentViewController();
    static const QVariantMap kinds{{"2", "7"}, {"3", "5"}, {"4", "6"}, {"10", "14"}};
    screen->msgType = kinds.value(plat::stringValue(info.value(QStringLiteral("msg_type")))).toString();
    screen->timestamp = plat::stringValue(info.value(QStringLiteral("sendtime")));
    screen->content = plat::stringValue(info.value(QStringLiteral("content")));
    screen->sendName = plat::stringValue(info.value(QStringLiteral("senderName")));
    screen->commandType = QStringLiteral("receive_box");
    return screen;
}

void DetailParentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("消息详情"));
    contentLabel = new plat::Label(QRect(15, 80, plat::kScreenWidth - 30, 300));
    contentLabel->setFont(plat::Font::systemFont(15));
    contentLabel->setNumberOfLines(0);
    contentLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentLabel->setText(sendName + QStringLiteral("  ") + timestamp + QStringLiteral("\n\n") + content);
    view()->addSubview(contentLabel);
}
