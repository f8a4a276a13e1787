#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QStringList>

#include <functional>

namespace plat {

class ActionSheet;
class Button;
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
class ActionSheet : public View {
    Q_OBJECT
public:
    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles);
    ~ActionSheet() override;

    QString title() const { return title_; }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
    void setClickedHandler(std::function<void(int)> handler) { clickedHandler_ = std::move(handler); }
    int addButtonWithTitle(const QString& title);
    QString buttonTitleAtIndex(int index) const { return titles_.value(index); }
    int numberOfButtons() const { return int(titles_.size()); }
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;

    // Over the window of `view` (or over `view` when it is in none).
    void showInView(QWidget* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    bool isShown() const { return shown_; }

    // Test hook: a tap on a button of the sheet on screen.
    bool clickButtonAtIndex(int buttonIndex);
    static ActionSheet* current();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void close(int buttonIndex, bool tapped);

    QString title_;
    QStringList titles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    WeakDelegate<ActionSheetDelegate> delegate_;
    std::function<void(int)> clickedHandler_;
    Label* titleLabel_ = nullptr;
    QList<Button*> buttons_;
    QRect sheet_;
    QRect cancelRect_;
    bool shown_ = false;
    bool closing_ = false;
};

} // namespace plat
