#pragma once

#include "app/shell/TopicPageListViewController.h"

// The update log: the pages of the content server's update-log topic.
class gengxinViewController : public TopicPageListViewController {
    Q_OBJECT
public:
    static constexpr char TopicId[] = "1386209";
    static constexpr char SiteId[] = "1000960";

    gengxinViewController();
};
