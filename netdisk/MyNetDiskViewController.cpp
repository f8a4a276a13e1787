#include "netdisk/MyNetDiskViewController.h"

MyNetDiskViewController::MyNetDiskViewController()
{
    setTitle(QStringLiteral("我的网盘"));
}
