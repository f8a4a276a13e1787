/*
 * Builds a fixed title, a reason line and a retry button once, then places them by hand on each
 * layout pass; the reason text and the retry handler come from the owner later.
 */
#include "platform/ui/WebErrorView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace plat {

namespace {

constexpr int kMargin = 20;
constexpr int kTitleHeight = 26;
constexpr int kReasonHeight = 44;
constexpr QSize kButtonSize(120, 36);

} // namespace

WebErrorView::WebErrorView(QWidget* parent) : View(parent)
{
    setBackgroundColor(Color::white());
    titleLabel_ = new Label(this);
    titleLabel_->setText(QStringLiteral("网页无法打开"));
    titleLabel_->setFont(Font::boldSystemFont(18));
    titleLabel_->setTextColor(QColor(0x33, 0x33, 0x33));
    titleLabel_->setTextAlignment(Qt::AlignCenter);

    reasonLabel_ = new Label(this);
    reasonLabel_->setFont(Font::systemFont(14));
    reasonLabel_->setTextColor(QColor(0x88, 0x88, 0x88));
    reasonLabel_->setTextAlignment(Qt::AlignCenter);
    reasonLabel_->setNumberOfLines(2);

    retryButton_ = new Button(Button::Type::System, this);
    retryButton_->setTitle(QStringLiteral("重试"));
    retryButton_->setCornerRadius(4);
    retryButton_->setBorder(1, Color::systemBlue());
    // The handler is looked up at tap time, so it may be set or replaced after construction;
    // without this check, calling an empty std::function would throw.
    retryButton_->addTarget([this] {
        if (retry_)
            retry_();
    });
}

void WebErrorView::setReason(const QString& reason)
{
    reasonLabel_->setText(reason);
}

QString WebErrorView::reason() const
{
    // The label is the only store of the reason, so this is empty until setReason() has run.
    return reasonLabel_->text();
}

void WebErrorView::layoutSubviews()
{
    // The three lines as one block, a little above the middle, where the eye
    // looks first on a blank screen.
    const int width = qMax(0, bounds().width() - 2 * kMargin);
    // The gaps 8 and 16 recur in the frames below and must change with them; the sum is 130.
    const int block = kTitleHeight + 8 + kReasonHeight + 16 + kButtonSize.height();
    // A height of 630 gives (630 - 130) * 2 / 5 = 200; below 180 the margin of 20 takes over.
    const int top = qMax(kMargin, (bounds().height() - block) * 2 / 5);
    titleLabel_->setFrame(QRect(kMargin, top, width, kTitleHeight));
    reasonLabel_->setFrame(QRect(kMargin, top + kTitleHeight + 8, width, kReasonHeight));
    retryButton_->setFrame(QRect((bounds().width() - kButtonSize.width()) / 2,
                                 top + kTitleHeight + 8 + kReasonHeight + 16, kButtonSize.width(),
                                 kButtonSize.height()));
}

} // namespace plat
