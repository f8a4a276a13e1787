#include "rewards/MySignViewController.h"

MySignViewController::MySignViewController()
{
    setTitle(QStringLiteral("每日签到"));
}
