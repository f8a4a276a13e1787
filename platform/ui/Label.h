#pragma once

#include "platform/ui/View.h"

#include <QStringList>

namespace plat {

// A text drawn in one or more lines, vertically centred in its frame.
// Takes no touches (like the platform's label).
class Label : public View {
    Q_OBJECT
public:
    enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QRect& frame, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const QColor& color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // Qt::AlignLeft, Qt::AlignHCenter (or AlignCenter) or Qt::AlignRight.
    Qt::Alignment textAlignment() const { return alignment_; }
    void setTextAlignment(Qt::Alignment alignment);
    // 1 by default; 0 means as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    void setFont(const QFont& font);
    // A one-line text wider than the label is drawn in a smaller font, down
    // to minimumScaleFactor of the font's size, before it is cut.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    qreal minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(qreal factor);
    // The font the text is drawn with in `width`.
    QFont fontForWidth(int width) const;

    // The lines as they are drawn in a width (for tests and measuring).
    QStringList displayedLines(int width) const;
    QSize sizeThatFits(const QSize& size) const override;

protected:
    // Where the text is drawn (the whole label unless a subclass keeps margins).
    virtual QRect textRect() const { return rect(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor textColor_ = QColor(0, 0, 0);
    QColor highlightedTextColor_;
    bool highlighted_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool adjustsFontSize_ = false;
    qreal minimumScale_ = 0.5;
};

} // namespace plat
