#pragma once

#include "app/screens/SpeRefreshAndLoadViewController.h"

// Stand-in of the app centre tab: an empty list titled "学习". Make it with
// SpeRefreshAndLoadViewController::create<AppViewController>.
class AppViewController : public SpeRefreshAndLoadViewController {
    Q_OBJECT
public:
    AppViewController();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
};
