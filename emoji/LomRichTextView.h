#pragma once

#include "emoji/LomRichTextBaseRun.h"

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QRectF>

#include <memory>

class LomRichTextView;

// Hears of touches on the links of a rich-text view.
class LomRichTextViewDelegate {
public:
    virtual ~LomRichTextViewDelegate() = default;
    // A finger went down (or up) on a link run.
    virtual void touchBeginRun(LomRichTextView* view, LomRichTextBaseRun* run) {}
    virtual void touchEndRun(LomRichTextView* view, LomRichTextBaseRun* run) {}
    virtual void richTextViewLongPressed(LomRichTextView* view) {}
};

// A message text with emoji pictures and tappable web addresses, laid out
// line by line with Qt's text layout (pictures are inline objects).
//
// Callers first turn text codes into image codes
// (EmojiShifterUtil::convertTextCodes); each image code the emoji tables
// know ("[57]") is drawn as its picture, a square slightly taller than the
// font, and each web address in the link colour. Lines wrap at the view's
// width, one font height plus lineSpacing apart; the text fills the view
// from its top, and a cell sizes the view with heightForWidth() (or
// heightForText() before it has a view). A touch on a link goes to the
// delegate on the way down and on the way up; the view keeps every touch
// for itself.
class LomRichTextView : public plat::View {
    Q_OBJECT
public:
    explicit LomRichTextView(QWidget* parent = nullptr);
    LomRichTextView(const QRect& frame, QWidget* parent);
    ~LomRichTextView() override;

    QString text() const { return text_; }
    void setText(const QString& text);
    // The system font of size 12 by default.
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    // Black by default.
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    // The room between two lines, 1.5 by default.
    float lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(float spacing);
    // Colours the text before the first ':' (when one follows at least one
    // character) as a sender's name, "#0D92DD".
    bool bShowName() const { return showName_; }
    void setBShowName(bool show);

    LomRichTextViewDelegate* delegage() const { return delegate_.get(); }
    void setDelegage(LomRichTextViewDelegate* delegate) { delegate_ = delegate; }

    // A text with each known image code replaced by one space (the text the
    // view lays out for it).
    QString analyzeText(const QString& text) const;
    // The runs of the view's text, emoji first, then links.
    LomRichTextRuns richTextRunsArray() const;
    // The view's text as laid out (see analyzeText()).
    QString textAnalyzed() const;
    // Where each link run lies (one rectangle a line), in the view's
    // coordinates, as a touch finds them.
    QList<QPair<QRectF, LomRichTextBaseRun*>> richTextRunRectDic() const;
    // Where a run is drawn, one rectangle for each line it is on.
    QList<QRectF> rectsOfRun(const LomRichTextBaseRun* run) const;
    // How many lines the text takes at the view's width.
    int numberOfLines() const;

    // The height the text takes at `width` (0 for an empty text).
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeThatFits(const QSize& size) const override;
    static int heightForText(const QString& text, const QFont& font, float lineSpacing, int width);
    // The room the text takes on lines no wider than `maxWidth`: the width
    // of its widest line and its height (a bubble fits its text with it).
    static QSize sizeForText(const QString& text, const QFont& font, float lineSpacing, int maxWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layout;
    const Layout& layout() const;
    void invalidate(bool redraw);
    void reportTouch(const QPointF& point, bool began);

    QString text_ = QString("");
    QFont font_;
    QColor textColor_ = QColor(0, 0, 0);
    float lineSpacing_ = 1.5f;
    bool showName_ = false;
    plat::WeakDelegate<LomRichTextViewDelegate> delegate_;
    mutable std::unique_ptr<Layout> layout_;
};
