#pragma once

#include "app/screens/SpeRefreshAndLoadViewController.h"

// Stand-in of the pushed-news history: an empty list titled "新闻资讯" that
// closes the way the history does. Make it with
// SpeRefreshAndLoadViewController::create<TNewsViewController>.
class TNewsViewController : public SpeRefreshAndLoadViewController {
    Q_OBJECT
public:
    TNewsViewController();

    // While a launch-from-push flag is set it takes its own stack away and
    // clears the flags; otherwise it goes back to the root of its stack.
    void backBtnClicked() override;
};
