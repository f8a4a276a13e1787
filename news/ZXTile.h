#pragma once

#include "platform/ui/View.h"

#include <QPointer>

namespace plat {
class ImageView;
class Label;
class LongPressGestureRecognizer;
} // namespace plat

// One tile of the news home: the topic's picture with its title under it.
class ZXTile : public plat::View {
    Q_OBJECT
public:
    explicit ZXTile(const QRect& frame, QWidget* parent = nullptr);

    QPointer<plat::ImageView> imageView;
    QPointer<plat::Label> titleLabel;
    // Attached once, when the tile first shows a topic.
    QPointer<plat::LongPressGestureRecognizer> longPressGesture;

protected:
    // The picture above the title; with the title hidden (the add tile) the
    // picture takes the whole tile.
    void layoutSubviews() override;
};
