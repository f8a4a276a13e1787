#include "TNewsViewController.h"

TNewsViewController::TNewsViewController() { setTitle(QStringLiteral("新闻资讯")); }
