#pragma once

#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QFont>
#include <QList>
#include <QUrl>

#include <memory>
#include <optional>

class QPlainTextEdit;

namespace plat {

class TextAttachment;
class TextAttachmentStore;
class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView* textView) { return true; }
    virtual void textViewDidBeginEditing(TextView* textView) {}
    virtual bool textViewShouldEndEditing(TextView* textView) { return true; }
    virtual void textViewDidEndEditing(TextView* textView) {}
    // Asked before every change the user makes (the return key inserts a
    // "\n" through here). Answering false keeps the text as it is then.
    virtual bool shouldChangeTextInRange(TextView* textView, const Range& range, const QString& replacementText)
    {
        return true;
    }
    // After a change the user made (not after setText()).
    virtual void textViewDidChange(TextView* textView) {}
    virtual void textViewDidChangeSelection(TextView* textView) {}
    // A link in the text was tapped. Answering true lets the system open the
    // address (outside the app); false keeps it for the delegate alone.
    virtual bool shouldInteractWithURL(TextView* textView, const QUrl& url, const Range& characterRange)
    {
        return true;
    }
};

// A multi-line text input that scrolls its text. Every change a user makes
// goes through the delegate's shouldChangeTextInRange; setText() in code
// does not and tells nothing.
class TextView : public View, public TextInput {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    TextView(const QRect& frame, QWidget* parent);
    ~TextView() override;

    QString text() const override;
    void setText(const QString& text);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    Range selectedRange() const override;
    void setSelectedRange(const Range& range);
    void setCursorPosition(int position) { setSelectedRange(Range{position, 0}); }
    void scrollRangeToVisible(const Range& range);
    // The height the whole text takes at the view's width, with the inset
    // around it (the content size's height).
    int contentHeight() const;

    // Inline pictures. An attachment replaces the selection like typed text
    // (the delegate is asked, with U+FFFC as the replacement) and takes that
    // one character of text(); the cursor goes after it. Answers whether it
    // went in. setText() drops every attachment.
    bool insertAttachment(std::shared_ptr<TextAttachment> attachment);
    // The attachment shown at `position` of text(), or null.
    std::shared_ptr<TextAttachment> attachmentAt(int position) const;

    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }
    TextViewDelegate* delegate() const { return delegate_.get(); }

    // The return key: it inserts a "\n" like any other key.
    void pressReturn() override;
    // A tap on the view: it becomes the first responder.
    bool tap() override;

    // Links: a range of the text drawn underlined in the link colour (and
    // in `font` when given) that a tap on a view that is not editable
    // reports to the delegate. setText() drops them.
    struct Link {
        Range range;
        QUrl url;
    };
    void addLink(const Range& range, const QUrl& url, const std::optional<QFont>& font = std::nullopt);
    QList<Link> links() const { return links_; }
    // Test hook: a tap on the character at `position`; answers whether a
    // link lay there.
    bool tapCharacterAt(int position);

signals:
    // After every change of the text, by the user or in code (for views
    // such as a hint shown while the text is empty).
    void textDidChange();

protected:
    void layoutSubviews() override;

    void typeKey(const QString& key) override;
    bool delegateAllowsReplacing(const Range& range, const QString& replacement) override;
    void applyReplacement(const Range& range, const QString& replacement) override;
    bool acceptsKeyboard() const override { return editable_ && isEnabled(); }
    bool delegateAllowsBeginning() override;
    bool delegateAllowsEnding() override;
    void beganEditing() override;
    void endedEditing() override;
    void clearComposition() override;

private:
    friend class TextViewEditor;

    QPlainTextEdit* editor_ = nullptr;
    TextAttachmentStore* attachments_ = nullptr;
    // The attachment an insertAttachment() is putting in, and whether it did.
    std::shared_ptr<TextAttachment> pendingAttachment_;
    bool attachmentInserted_ = false;
    WeakDelegate<TextViewDelegate> delegate_;
    bool editable_ = true;
    bool settingText_ = false;
    QList<Link> links_;
};

} // namespace plat
