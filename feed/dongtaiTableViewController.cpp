#include "dongtaiTableViewController.h"

dongtaiTableViewController::dongtaiTableViewController() { setTitle(QStringLiteral("班级动态")); }
