#pragma once

#include "platform/ui/Control.h"

#include <QMap>
#include <QPixmap>

namespace plat {

class ImageView;
class Label;

// A push button: per-state titles, title colours, pictures and background
// pictures (normal, highlighted, selected, disabled; a state without its own
// value shows the normal one), a picture left of the title, both centred.
class Button : public Control {
    Q_OBJECT
public:
    enum class Type { Custom, System };
    enum class ContentAlignment { Left, Center, Right };

    explicit Button(QWidget* parent = nullptr);
    explicit Button(Type type, QWidget* parent = nullptr);
    Button(const QRect& frame, QWidget* parent);

    Type buttonType() const { return type_; }

    void setTitle(const QString& title, unsigned state = ControlStateNormal);
    QString titleForState(unsigned state) const;
    void setTitleColor(const QColor& color, unsigned state = ControlStateNormal);
    QColor titleColorForState(unsigned state) const;
    void setImage(const QPixmap& image, unsigned state = ControlStateNormal);
    QPixmap imageForState(unsigned state) const;
    void setBackgroundImage(const QPixmap& image, unsigned state = ControlStateNormal);
    QPixmap backgroundImageForState(unsigned state) const;

    // What the button shows now.
    QString currentTitle() const { return titleForState(state()); }
    QPixmap currentImage() const { return imageForState(state()); }
    QPixmap currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and picture inside the button (set its font, alignment...).
    Label* titleLabel() const { return titleLabel_; }
    ImageView* imageView() const { return imageView_; }

    void setContentEdgeInsets(const EdgeInsets& insets);
    void setImageEdgeInsets(const EdgeInsets& insets);
    void setTitleEdgeInsets(const EdgeInsets& insets);
    void setContentHorizontalAlignment(ContentAlignment alignment);
    // Custom buttons darken their pictures while pressed (on by default).
    void setAdjustsImageWhenHighlighted(bool adjusts);

    QSize sizeThatFits(const QSize& size) const override;

protected:
    void stateChanged() override;
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename T>
    static T forState(const QMap<unsigned, T>& values, unsigned state);
    void refresh();

    Type type_ = Type::Custom;
    QMap<unsigned, QString> titles_;
    QMap<unsigned, QColor> titleColors_;
    QMap<unsigned, QPixmap> images_;
    QMap<unsigned, QPixmap> backgroundImages_;
    Label* titleLabel_ = nullptr;
    ImageView* imageView_ = nullptr;
    EdgeInsets contentInsets_;
    EdgeInsets imageInsets_;
    EdgeInsets titleInsets_;
    ContentAlignment alignment_ = ContentAlignment::Center;
    bool adjustsImageWhenHighlighted_ = true;
};

} // namespace plat
