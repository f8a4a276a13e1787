#include "MyTaskViewController.h"

MyTaskViewController::MyTaskViewController() { setTitle(QStringLiteral("我的任务")); }
