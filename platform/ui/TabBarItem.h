#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>

namespace plat {

// What a tab shows: a title, a picture for the normal and for the selected
// state, title colours for both, and a badge text.
class TabBarItem : public QObject {
    Q_OBJECT
public:
    explicit TabBarItem(QObject* parent = nullptr);
    TabBarItem(const QString& title, const QPixmap& image, const QPixmap& selectedImage, QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QPixmap image() const { return image_; }
    void setImage(const QPixmap& image);
    QPixmap selectedImage() const { return selectedImage_; }
    void setSelectedImage(const QPixmap& image);
    // An invalid colour means the tab bar's default.
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);
    QColor selectedTitleColor() const { return selectedTitleColor_; }
    void setSelectedTitleColor(const QColor& color);
    // An empty text shows no badge.
    QString badgeValue() const { return badgeValue_; }
    void setBadgeValue(const QString& value);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

signals:
    void changed();

private:
    QString title_;
    QPixmap image_;
    QPixmap selectedImage_;
    QColor titleColor_;
    QColor selectedTitleColor_;
    QString badgeValue_;
    int tag_ = 0;
};

} // namespace plat
