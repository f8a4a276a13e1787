#pragma once

#include "platform/ui/ChoiceView.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

#include <functional>

namespace plat {

class AlertView;
class Label;
class TextField;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was tapped (not called for dismissWithClickedButtonIndex).
    virtual void clickedButtonAtIndex(AlertView* alertView, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView* alertView) {}
    virtual void didPresentAlertView(AlertView* alertView) {}
    virtual void willDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
};

// A modal box over the key window: title, message, optional text inputs and
// buttons. The cancel button (when given) has index 0 and the others follow
// in order. Only one alert is on screen at a time: one shown while another
// is up waits until that one is dismissed.
//
// Ownership: once shown (or waiting), the alert belongs to the screen and is
// deleted after it is dismissed; an alert never shown belongs to its maker.
class AlertView : public ChoiceView {
    Q_OBJECT
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate = nullptr,
              const QString& cancelButtonTitle = {}, const QStringList& otherButtonTitles = {});
    ~AlertView() override;

    // A one-line way: shows an alert whose taps go to `clicked` (may be empty).
    static AlertView* show(const QString& title, const QString& message, const QString& cancelButtonTitle,
                           const QStringList& otherButtonTitles = {}, std::function<void(int)> clicked = {});

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString message() const { return message_; }
    void setMessage(const QString& message);
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
    AlertViewDelegate* delegate() const { return delegate_.get(); }

    int firstOtherButtonIndex() const;

    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style style);
    // The inputs of the text styles (index 1 is the password of the login style).
    TextField* textFieldAtIndex(int index) const;

    void show();
    // Shows the alert over `view` only, at once and outside the queue of the
    // window's alerts: what lies around the view (a navigation bar and its
    // buttons) stays usable, and the alert goes with the view. Whoever shows
    // alerts this way keeps them one at a time, covering the view as it
    // resizes.
    void showInView(QWidget* view);
    // An alert still waiting is dropped (and deleted) without a word.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated) override;
    // The alert on screen, and the ones waiting behind it.
    static AlertView* current();
    static QList<AlertView*> visibleAlerts();
    static QList<AlertView*> pendingAlerts();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

    void styleButton(Button* button, int index) override;
    void tellClicked(int buttonIndex) override;
    void tellWillDismiss(int buttonIndex) override;
    void close(int buttonIndex, bool tapped) override;

private:
    void present();
    // Over the key window, or over `over` only when given.
    void appear(QWidget* over);

    QString title_;
    QString message_;
    WeakDelegate<AlertViewDelegate> delegate_;
    Style style_ = Style::Default;
    Label* titleLabel_ = nullptr;
    Label* messageLabel_ = nullptr;
    QList<TextField*> fields_;
    QRect panel_;
    bool queued_ = false;
};

} // namespace plat
