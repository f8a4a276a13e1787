#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>
#include <QStringList>

#include <functional>

namespace plat {

class AlertView;
class Button;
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
class AlertView : public View {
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
    // Also runs on a tap, after the delegate.
    void setClickedHandler(std::function<void(int)> handler) { clickedHandler_ = std::move(handler); }

    int addButtonWithTitle(const QString& title);
    QString buttonTitleAtIndex(int index) const { return buttonTitles_.value(index); }
    int numberOfButtons() const { return int(buttonTitles_.size()); }
    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const;

    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style style);
    // The inputs of the text styles (index 1 is the password of the login style).
    TextField* textFieldAtIndex(int index) const;

    void show();
    // Closes the alert as if that button was chosen, without a tap (the
    // delegate hears of the dismissal only).
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    bool isShown() const { return shown_; }

    // Test hook: a tap on a button of the alert on screen.
    bool clickButtonAtIndex(int buttonIndex);
    // The alert on screen, and the ones waiting behind it.
    static AlertView* current();
    static QList<AlertView*> visibleAlerts();
    static QList<AlertView*> pendingAlerts();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void present();
    void close(int buttonIndex, bool tapped);
    void rebuildButtons();

    QString title_;
    QString message_;
    QStringList buttonTitles_;
    int cancelIndex_ = -1;
    WeakDelegate<AlertViewDelegate> delegate_;
    std::function<void(int)> clickedHandler_;
    Style style_ = Style::Default;
    Label* titleLabel_ = nullptr;
    Label* messageLabel_ = nullptr;
    QList<TextField*> fields_;
    QList<Button*> buttons_;
    QRect panel_;
    bool shown_ = false;
    bool queued_ = false;
    bool closing_ = false;
};

} // namespace plat
