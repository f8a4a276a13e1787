#pragma once

#include "SpeRefreshAndLoadViewController.h"

// Stand-in of the pushed-news history: an empty list titled "新闻资讯".
// Make it with SpeRefreshAndLoadViewController::create<TNewsViewController>.
class TNewsViewController : public SpeRefreshAndLoadViewController {
    Q_OBJECT
public:
    TNewsViewController();
};
