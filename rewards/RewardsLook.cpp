#include "rewards/RewardsLook.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <QPainter>

namespace RewardsLook {

plat::BarButtonItem* backItem(std::function<void()> action)
{
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget(std::move(action));
    return new plat::BarButtonItem(back);
}

plat::ImageView* setPatternGround(plat::View* view, const QString& name)
{
    const QPixmap tile = plat::Image::named(name);
    auto* ground = new plat::ImageView(view->rect(), view);
    ground->setUserInteractionEnabled(false);
    const auto paint = [ground, tile] {
        QPixmap filled(ground->size().expandedTo(QSize(1, 1)));
        filled.fill(Qt::transparent);
        if (!tile.isNull()) {
            QPainter painter(&filled);
            painter.drawTiledPixmap(filled.rect(), tile);
        }
        ground->setImage(filled);
    };
    paint();
    ground->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    ground->setLayoutHandler(paint);
    view->sendSubviewToBack(ground);
    return ground;
}

} // namespace RewardsLook
