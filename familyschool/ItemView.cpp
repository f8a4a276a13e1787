/*
 * Builds white tiles that act as buttons, either one alone or a row of equal ones. The two static
 * makers create the view, put a button under each tile's icon and title, and connect its tap to
 * oneBtnClick or btnClick. Those pass the tap on to the matching delegate, which the caller sets
 * on the returned view.
 */
#include "ItemView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

// An icon over a centred one-line title inside `parent`.
void addIconAndTitle(QWidget* parent, const QString& image, const QString& title, int iconTop, int titleTop)
{
    const int width = parent->width();
    // Centres the 40-wide icon: a parent 106 wide puts it at 33.
    auto* icon = new plat::ImageView(QRect((width - 40) / 2, iconTop, 40, 40), parent);
    icon->setImage(plat::Image::named(image));
    icon->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    auto* label = new plat::Label(QRect(0, titleTop, width, 20), parent);
    label->setFont(plat::Font::systemFont(16));
    label->setTextAlignment(Qt::AlignHCenter);
    label->setTextColor(plat::Color::rgb(51, 51, 51));
    label->setText(title);
}

} // namespace

ItemView::ItemView(const QRect& frame) : plat::View(frame)
{
    setBackgroundColor(plat::Color::white());
}

ItemView* ItemView::initOneViewWithFrame(const QRect& frame, const QString& image, const QString& title)
{
    auto* tile = new ItemView(frame);
    tile->title_ = title;
    auto* button = new plat::Button(QRect(0, 0, frame.width(), frame.height()), tile);
    // The handler holds the tile itself and reads Index only at the tap, so the caller can set
    // Index after creation.
    button->addTarget([tile] { tile->oneBtnClick(); });
    tile->buttons_.append(button);
    // With neither image nor title the tile stays a bare button.
    if (!image.isEmpty() || !title.isEmpty())
        addIconAndTitle(button, image, title, 10, frame.height() - 30);
    return tile;
}

ItemView* ItemView::initFourItemWithFrame(const QRect& frame, const QStringList& imageArray,
                                          const QStringList& titleArray)
{
    auto* row = new ItemView(frame);
    const int count = int(imageArray.size());
    // Returns a row without buttons, and keeps the division below from dividing by zero.
    if (count == 0)
        return row;
    // Whole-number division: 320 for three tiles gives 106 each and leaves 2 unused at the right.
    const int width = frame.width() / count;
    for (int i = 0; i < count; ++i) {
        auto* button = new plat::Button(QRect(i * width, 0, width, frame.height()), row);
        button->setTag(i + 1);
        button->addTarget([row, tag = i + 1] { row->btnClick(tag); });
        // The images set the number of tiles; value(i) gives an empty title where titleArray is
        // shorter, while imageArray is always in range here.
        addIconAndTitle(button, imageArray.at(i), titleArray.value(i), 5, frame.height() - 27);
        row->buttons_.append(button);
    }
    return row;
}

void ItemView::oneBtnClick()
{
    // A tap without a delegate does nothing; the same goes for btnClick.
    if (MainViewDelegate* delegate = mainViewDelegate.get())
        delegate->mainViewClickIndex(Index);
}

void ItemView::btnClick(int tag)
{
    if (CenterViewDelegate* delegate = centerViewDelegate.get())
        delegate->centerViewClickIndex(tag);
}
