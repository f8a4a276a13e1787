#pragma once

#include "platform/ui/TextView.h"

#include <QColor>

class QPlainTextEdit;

// A text view that shows a grey hint while its text is empty.
class PlaceholderTextView : public plat::TextView {
    Q_OBJECT
public:
    explicit PlaceholderTextView(const QRect& frame, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    QColor placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const QColor& color);

    // Whether the hint is drawn now.
    bool isShowingPlaceholder() const;
    // Where the hint is drawn (the editor's own margins place it there).
    QRect placeholderRect() const;

private:
    void refresh();

    QString placeholder_;
    QColor placeholderColor_;
    QPlainTextEdit* editor_ = nullptr;
};
