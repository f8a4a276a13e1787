#include "platform/ui/WebScriptDialogs.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/UiLog.h"

#include <QWidget>

namespace plat {

namespace {

// Dialogs a page may have up or waiting before it raises no more: enough for
// a page that tells a few things in turn, few enough that a page raising
// them in a loop costs the user a few taps.
constexpr qsizetype kMostInARow = 3;
// A page's message is shown up to this length, so the dialog stays within
// the screen.
constexpr qsizetype kLongestMessage = 200;

QString shortened(const QString& message)
{
    if (message.size() <= kLongestMessage)
        return message;
    return message.left(kLongestMessage) + QStringLiteral("…");
}

} // namespace

WebScriptDialogs::WebScriptDialogs(QWidget* page) : page_(page) {}

WebScriptDialogs::~WebScriptDialogs() = default;

bool WebScriptDialogs::raise(const QString& message)
{
    if (refused_)
        return false;
    if ((shown_ ? 1 : 0) + waiting_.size() >= kMostInARow) {
        refused_ = true;
        qCWarning(lcUi) << "web view: the page raises dialogs faster than they are read; it may raise no more";
        return false;
    }
    waiting_ << shortened(message);
    if (!shown_)
        showNext();
    return true;
}

void WebScriptDialogs::clear()
{
    waiting_.clear();
    refused_ = false;
    if (shown_)
        shown_->dismissWithClickedButtonIndex(0, false);
    shown_ = nullptr;
}

void WebScriptDialogs::layout()
{
    if (shown_)
        shown_->setGeometry(page_->rect());
}

void WebScriptDialogs::showNext()
{
    shown_ = nullptr;
    if (waiting_.isEmpty())
        return;
    auto* dialog = new AlertView({}, waiting_.takeFirst(), nullptr, QStringLiteral("确定"));
    dialog->setClickedHandler([this](int) { showNext(); });
    shown_ = dialog;
    dialog->showInView(page_);
}

} // namespace plat
