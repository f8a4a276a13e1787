/*
 * Builds the header strip above a message list in one of three layouts. The constructor takes its
 * height from heightOf and creates only the controls that the kind needs, leaving the other
 * pointers null. It connects no taps: the owning screen adds its own handlers and sets the month
 * text, formatted by monthTitle.
 */
#include "familyschool/ListSearchHeaderView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

ListSearchHeaderView::ListSearchHeaderView(Kind kind, int width, QWidget* parent)
    : plat::View(QRect(0, 0, width, heightOf(kind)), parent)
{
    setBackgroundColor(plat::Color::rgb(242, 242, 242));
    int monthTop = 5;
    // Both search kinds get the field, with the button beside it; the month row then starts at 50,
    // below the field's background, which ends at 42.
    if (kind != Kind::List) {
        auto* fieldBackground = new plat::ImageView(QRect(5, 3, width - 62, 39), this);
        fieldBackground->setImage(plat::Image::named(QStringLiteral("newtable1")));
        search = new plat::TextField(QRect(12, 8, width - 76, 29), this);
        search->setFont(plat::Font::systemFont(14));
        search->setPlaceholder(QStringLiteral("输入关键字"));
        search->setReturnKeyType(plat::ReturnKeyType::Search);
        searchBtn = new plat::Button(QRect(width - 55, 3, 50, 39), this);
        monthTop = 50;
    } else {
        searchBtn = new plat::Button(QRect(width - 55, 5, 50, 39), this);
    }
    searchBtn->setImage(plat::Image::named(QStringLiteral("newbuttun1")));
    // Leaves monthBtn and top_date null, so code that handles this kind must not use them.
    if (kind == Kind::FavouritesSearch)
        return;

    monthBtn = new plat::Button(QRect(5, monthTop, 200, 39), this);
    top_date = new plat::Label(QRect(10, 0, 160, 39), monthBtn);
    top_date->setFont(plat::Font::boldSystemFont(16));
    top_date->setTextColor(plat::Color::rgb(51, 51, 51));
    auto* arrow = new plat::ImageView(QRect(172, 10, 20, 20), monthBtn);
    arrow->setImage(plat::Image::named(QStringLiteral("login_pick_arrow")));
    auto* line = new plat::View(QRect(0, height() - 1, width, 1), this);
    line->setBackgroundColor(plat::Color::rgb(220, 220, 220));
}

// Static because the constructor calls it while the base class is still being set up. The month
// row needs these heights: it ends at 44 of 50 in the list and at 89 of 95 in the search.
int ListSearchHeaderView::heightOf(Kind kind)
{
    switch (kind) {
    case Kind::List:
        return 50;
    case Kind::Search:
        return 95;
    case Kind::FavouritesSearch:
        return 40;
    }
    return 50;
}

QString ListSearchHeaderView::monthTitle(const QString& month)
{
    QString shown = month;
    // The separator goes in after the four year digits, so "202405" becomes "2024 - 05". A text of
    // four characters or fewer gets only the month sign.
    if (shown.size() > 4)
        shown.insert(4, QStringLiteral(" - "));
    return QStringLiteral("%1月").arg(shown);
}
