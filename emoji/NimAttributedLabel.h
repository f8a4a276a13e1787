#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/WeakDelegate.h"

#include <QColor>
#include <QList>
#include <QTextLayout>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// A link of an attributed label: where it is in the text and where it goes
// (an empty address when its text is no valid address).
struct NimAttributedLink {
    plat::Range range;
    QUrl url;
    bool operator==(const NimAttributedLink&) const = default;
};

class NimAttributedLabelDelegate {
public:
    virtual ~NimAttributedLabelDelegate() = default;
    // The colour of a link (nothing keeps the label's linkColor); may change
    // the underline style (0 none, 1 single).
    virtual std::optional<QColor> colorForLink(const NimAttributedLink& link, int* underlineStyle)
    {
        return std::nullopt;
    }
};

// A label that draws a text with character formats (an attributed text),
// colours and underlines its links (web addresses it finds, and links added
// by hand), can show bundle pictures on given characters, and offers a menu
// ("转发", "拷贝", "删除") on a long press of a second. Its lines wrap at
// its width; truncation and shrinking the font are not supported (setting
// them writes a warning).
class NimAttributedLabel : public plat::Label {
    Q_OBJECT
public:
    struct AttributedText {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    // Kinds of links found by themselves (automaticallyAddLinksForType).
    enum DataDetectorType { DetectLinks = 32, DetectPhoneNumbers = 2048 };

    explicit NimAttributedLabel(QWidget* parent = nullptr);
    NimAttributedLabel(const QRect& frame, QWidget* parent);

    // Line ends "\r\n" become "\n"; blanks and line ends at both ends go.
    void setText(const QString& text);
    const AttributedText& attributedText() const { return attributed_; }
    // Drops the custom links.
    void setAttributedText(const AttributedText& text);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment);
    void setLineBreakMode(LineBreakMode mode);
    void setNumberOfLines(int lines);
    void setAdjustsFontSizeToFitWidth(bool adjusts);

    void addCustomLink(const QUrl& url, const plat::Range& range);
    void removeAllCustomLinks() { customLinks_.clear(), update(); }
    const QList<NimAttributedLink>& customLinks() const { return customLinks_; }
    // The first found link holding the character, else the first custom one.
    std::optional<NimAttributedLink> linkAtCharacterIndex(int index) const;
    std::optional<NimAttributedLink> linkAtPoint(const QPoint& point) const;
    QSize sizeThatFits(const QSize& size) const override;

    // The text with pictures: each a map with "location" (the character it
    // stands on) and "fileName" (a bundle picture), by increasing location.
    // The first web address of the text ("http://", else "www.", else
    // "https://" up to the next blank; else a word ending in ".com")
    // becomes a custom link.
    void setAttString(const AttributedText& text, const QList<QVariantMap>& images);
    const QList<QVariantMap>& images() const { return images_; }

    bool underlineLinks() const { return underlineLinks_; }
    void setUnderlineLinks(bool underline) { underlineLinks_ = underline, update(); }
    bool centerVertically() const { return centerVertically_; }
    void setCenterVertically(bool center) { centerVertically_ = center, update(); }
    bool extendBottomToFit() const { return extendBottomToFit_; }
    void setExtendBottomToFit(bool extend) { extendBottomToFit_ = extend, update(); }
    // Touches off the links pass through to what lies below.
    bool onlyCatchTouchesOnLinks() const { return onlyCatchTouchesOnLinks_; }
    void setOnlyCatchTouchesOnLinks(bool only) { onlyCatchTouchesOnLinks_ = only; }
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color) { linkColor_ = color, update(); }
    QColor highlightedLinkColor() const { return highlightedLinkColor_; }
    void setHighlightedLinkColor(const QColor& color) { highlightedLinkColor_ = color; }
    int automaticallyAddLinksForType() const { return detectorTypes_; }
    void setAutomaticallyAddLinksForType(int types) { detectorTypes_ = types, update(); }
    void setDelegate(NimAttributedLabelDelegate* delegate) { delegate_ = delegate, update(); }

    // The long-press menu and its commands (which do nothing yet).
    void showMenu(const QPoint& point);
    void longPressAction(const QPoint& point);
    void forWard() {}
    void copy() {}
    void deleteAction() {}
    // Answers for "forWard:", "copy:" and "delete:".
    bool canPerformAction(const QString& action) const;

    bool pointInside(const QPoint& point) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Frame;
    void rebuildFromPlainText();
    QList<NimAttributedLink> detectedLinks() const;
    AttributedText textWithLinks() const;
    Frame makeFrame(const QRectF& bounds) const;

    AttributedText attributed_;
    QList<NimAttributedLink> customLinks_;
    QList<QVariantMap> images_;
    bool underlineLinks_ = true;
    bool centerVertically_ = false;
    bool extendBottomToFit_ = false;
    bool onlyCatchTouchesOnLinks_ = false;
    QColor linkColor_;
    QColor highlightedLinkColor_;
    int detectorTypes_ = DetectLinks;
    plat::WeakDelegate<NimAttributedLabelDelegate> delegate_;
};
