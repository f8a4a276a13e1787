#pragma once

#include "platform/ui/NavigationController.h"

// The navigation controller of the tabs and of the stacks screens present:
// a white title on the app's blue bar.
class basenavigationViewController : public plat::NavigationController {
    Q_OBJECT
public:
    explicit basenavigationViewController(plat::ViewController* rootViewController);

protected:
    void loadView() override;
};
