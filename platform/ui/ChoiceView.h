#pragma once

#include "platform/ui/View.h"

#include <QStringList>

#include <functional>

class QPainter;

namespace plat {

class Button;

// What alerts and action sheets share: a modal list of titled buttons over a
// dimmed screen, of which the user picks one, and the view closes. Button
// indexes are the order of the titles; a tap on a button tells the
// delegate's clickedButtonAtIndex, then the clicked handler, then
// willDismissWithButtonIndex, before the view closes.
class ChoiceView : public View {
    Q_OBJECT
public:
    // Also runs on a tap, after the delegate.
    void setClickedHandler(std::function<void(int)> handler) { clickedHandler_ = std::move(handler); }
    int addButtonWithTitle(const QString& title);
    QString buttonTitleAtIndex(int index) const { return buttonTitles_.value(index); }
    int numberOfButtons() const { return int(buttonTitles_.size()); }
    int cancelButtonIndex() const { return cancelIndex_; }

    // Closes the view as if that button was chosen, without a tap (the
    // delegate hears of the dismissal only).
    virtual void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    bool isShown() const { return shown_; }

    // Test hook: a tap on a button of the view on screen.
    bool clickButtonAtIndex(int buttonIndex);

protected:
    explicit ChoiceView(QWidget* parent);

    // Makes a button for every title (dropping the old ones) and lays them out.
    void rebuildButtons();
    // Tells of the chosen button: a tap first goes to the delegate's
    // clickedButtonAtIndex and the clicked handler; then willDismiss.
    // Answers whether the view outlived what they did.
    bool tellChoice(int buttonIndex, bool tapped);
    // The dimmed screen and the rounded panel; the painter keeps the panel's
    // brush for more panels.
    void paintBackdrop(QPainter& painter, const QRect& panel, qreal radius);
    // Nothing under the view takes touches.
    void mousePressEvent(QMouseEvent* event) override;

    virtual void styleButton(Button* button, int index) = 0;
    virtual void tellClicked(int buttonIndex) = 0;
    virtual void tellWillDismiss(int buttonIndex) = 0;
    // Hides the view for good once the button is chosen (it is deleted).
    virtual void close(int buttonIndex, bool tapped) = 0;

    QStringList buttonTitles_;
    int cancelIndex_ = -1;
    QList<Button*> buttons_;
    bool shown_ = false;
    bool closing_ = false;

private:
    std::function<void(int)> clickedHandler_;
};

} // namespace plat
