/*
 * Lays a text field and a cancel button side by side and turns their events into calls on one
 * delegate. The bar is the field's own delegate, so the start of editing and the return key arrive
 * through the TextFieldDelegate overrides, while the button reports through a lambda. Each path
 * checks the delegate first, so a bar without one ignores these events.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace plat {

namespace {
constexpr int kCancelWidth = 50;
constexpr int kInset = 8;
} // namespace

SearchBar::SearchBar(const QRect& frame, QWidget* parent) : View(frame, parent)
{
    setBackgroundColor(Color::rgb(201, 201, 206));
    field_ = new TextField();
    field_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field_->setBackgroundColor(Color::white());
    field_->setCornerRadius(5);
    field_->setFont(Font::systemFont(14));
    field_->setPlaceholder(QStringLiteral("搜索"));
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setDelegate(this);
    addSubview(field_);
    cancel_ = new Button();
    cancel_->setTitle(QStringLiteral("取消"));
    cancel_->setTitleColor(Color::systemBlue());
    cancel_->titleLabel()->setFont(Font::systemFont(15));
    cancel_->addTarget([this] {
        if (delegate_)
            delegate_->searchBarCancelButtonClicked(this);
    });
    // Matches showsCancel_, which starts false; setShowsCancelButton() changes both together.
    cancel_->hide();
    addSubview(cancel_);
}

QString SearchBar::text() const
{
    return field_->text();
}

void SearchBar::setText(const QString& text)
{
    field_->setText(text);
}

void SearchBar::setPlaceholder(const QString& placeholder)
{
    field_->setPlaceholder(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows)
{
    showsCancel_ = shows;
    cancel_->setVisible(shows);
    // The field's width depends on the button, so showing or hiding it needs a new layout.
    setNeedsLayout();
}

void SearchBar::resignFirstResponder()
{
    endEditing(true);
}

void SearchBar::layoutSubviews()
{
    View::layoutSubviews();
    const int cancel = showsCancel_ ? kCancelWidth : 0;
    // With the button, a 320 wide bar gives the field 320 - 16 - 50 = 254, ending 8 before the
    // button at 270. The clamp to 0 keeps a very small bar from producing a negative size.
    field_->setFrame(
        QRect(kInset, kInset, std::max(0, width() - 2 * kInset - cancel), std::max(0, height() - 2 * kInset)));
    cancel_->setFrame(QRect(width() - kCancelWidth, 0, kCancelWidth, height()));
}

bool SearchBar::textFieldShouldReturn(TextField*)
{
    if (delegate_)
        delegate_->searchBarSearchButtonClicked(this);
    return false;
}

void SearchBar::textFieldDidBeginEditing(TextField*)
{
    if (delegate_)
        delegate_->searchBarTextDidBeginEditing(this);
}

} // namespace plat
