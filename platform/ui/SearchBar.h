#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {

class Button;
class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // The keyboard's search key.
    virtual void searchBarSearchButtonClicked(SearchBar* searchBar) {}
    // The cancel button beside the field.
    virtual void searchBarCancelButtonClicked(SearchBar* searchBar) {}
    // The field became the first responder (a tap into it).
    virtual void searchBarTextDidBeginEditing(SearchBar* searchBar) {}
};

// A search field on a grey strip, with an optional cancel button "取消".
// The start of editing, the search key (return) and the cancel button go to
// the delegate; typing alone tells it nothing.
class SearchBar : public View, private TextFieldDelegate {
    Q_OBJECT
public:
    explicit SearchBar(const QRect& frame, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows);
    void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }

    TextField* textField() const { return field_; }
    Button* cancelButton() const { return cancel_; }
    // Ends editing: the keyboard goes away.
    void resignFirstResponder();

protected:
    void layoutSubviews() override;

private:
    bool textFieldShouldReturn(TextField* textField) override;
    void textFieldDidBeginEditing(TextField* textField) override;

    TextField* field_ = nullptr;
    Button* cancel_ = nullptr;
    bool showsCancel_ = false;
    WeakDelegate<SearchBarDelegate> delegate_;
};

} // namespace plat
