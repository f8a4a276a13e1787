#pragma once

#include "app/shell/TopicPageListViewController.h"

// Help and feedback: the pages of the help topic, and a bar button that
// opens the feedback form.
class AdviceerViewController : public TopicPageListViewController {
    Q_OBJECT
public:
    static constexpr char TopicId[] = "1386210";
    static constexpr char SiteId[] = "1000960";

    AdviceerViewController();

    void onUpload();

protected:
    void viewDidLoad() override;
};
