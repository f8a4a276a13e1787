#include "rewards/MyGiftViewController.h"

MyGiftViewController::MyGiftViewController()
{
    setTitle(QStringLiteral("流量礼包"));
}
