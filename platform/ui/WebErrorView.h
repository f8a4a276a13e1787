#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace plat {

class Button;
class Label;

// What a web view shows in place of a page that did not load: "网页无法打开",
// the reason in a line of plain Chinese, and a "重试" button. Drawn by us, so
// the user never sees the engine's own (English) error page.
class WebErrorView : public View {
    Q_OBJECT
public:
    explicit WebErrorView(QWidget* parent = nullptr);

    void setReason(const QString& reason);
    QString reason() const;
    // Runs when the user taps "重试".
    void setRetryHandler(std::function<void()> handler) { retry_ = std::move(handler); }
    Button* retryButton() const { return retryButton_; }

protected:
    void layoutSubviews() override;

private:
    Label* titleLabel_ = nullptr;
    Label* reasonLabel_ = nullptr;
    Button* retryButton_ = nullptr;
    std::function<void()> retry_;
};

} // namespace plat
