#pragma once

#include "platform/ui/ChoiceView.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {

class ActionSheet;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void willDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) {}
};

// A list of choices rising from the bottom of the screen: an optional title,
// a destructive button (red, index 0 when given), the other buttons in order,
// and the cancel button last, set apart. A tap outside the list is a cancel.
// Once shown it is deleted after it is dismissed.
class ActionSheet : public ChoiceView {
    Q_OBJECT
public:
    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles);
    ~ActionSheet() override;

    QString title() const { return title_; }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;

    // Over the window of `view` (or over `view` when it is in none).
    void showInView(QWidget* view);

    static ActionSheet* current();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void styleButton(Button* button, int index) override;
    void tellClicked(int buttonIndex) override;
    void tellWillDismiss(int buttonIndex) override;
    void close(int buttonIndex, bool tapped) override;

private:
    QString title_;
    int destructiveIndex_ = -1;
    WeakDelegate<ActionSheetDelegate> delegate_;
    Label* titleLabel_ = nullptr;
    QRect sheet_;
    QRect cancelRect_;
};

} // namespace plat
