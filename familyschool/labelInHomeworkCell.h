#pragma once

#include "emoji/LomRichTextView.h"

#include "platform/ui/WeakDelegate.h"

// Told of a touch on the label.
class labelInHomeworkCellDelegate {
public:
    virtual ~labelInHomeworkCellDelegate() = default;
    virtual void labelInHomeworkCellTouchedCallback() {}
};

// The rich-text label of message previews: emoji text codes in the text
// become the picture codes the rich-text view draws, and a touch anywhere on
// it goes to its delegate.
class labelInHomeworkCell : public LomRichTextView {
    Q_OBJECT
public:
    explicit labelInHomeworkCell(const QRect& frame, QWidget* parent = nullptr);

    plat::WeakDelegate<labelInHomeworkCellDelegate> m_delegate;

    // The text with every emoji code ("(#name)" or "[#name]") that has a
    // picture code replaced by it; codes without one stay as they are.
    static QString convertCodes(const QString& text);
    // Converts and shows the text.
    void analyze(const QString& text);
    // The same, with the text up to the first ":" shown as a sender's name
    // when `showComment` is set; answers the converted text.
    QString analyze(const QString& text, bool showComment);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
