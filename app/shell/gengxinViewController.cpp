/*
 * Fixes the title, topic and site that the base class lists.
 */
#include "app/shell/gengxinViewController.h"

gengxinViewController::gengxinViewController()
    : TopicPageListViewController(QStringLiteral("更新日志"), QLatin1String(TopicId), QLatin1String(SiteId))
{
}
