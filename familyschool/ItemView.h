#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QStringList>

namespace plat {
class Button;
}

// Told which single tile was tapped (its Index).
class MainViewDelegate {
public:
    virtual ~MainViewDelegate() = default;
    virtual void mainViewClickIndex(int index) = 0;
};

// Told which tile of a row was tapped (its tag, 1 from the left).
class CenterViewDelegate {
public:
    virtual ~CenterViewDelegate() = default;
    virtual void centerViewClickIndex(int index) = 0;
};

// One white tile of the family-school tab (an icon over a title, the whole
// tile a button), or one row of such tiles.
class ItemView : public plat::View {
    Q_OBJECT
public:
    // A single tile: a 40 x 40 icon centred 10 from the top and the title
    // below it; a tap reports Index to mainViewDelegate.
    static ItemView* initOneViewWithFrame(const QRect& frame, const QString& image, const QString& title);
    // A row of equal tiles, one per image, tagged 1, 2, ... from the left; a
    // tap reports the tag to centerViewDelegate.
    static ItemView* initFourItemWithFrame(const QRect& frame, const QStringList& imageArray,
                                           const QStringList& titleArray);

    int Index = 0;
    plat::WeakDelegate<MainViewDelegate> mainViewDelegate;
    plat::WeakDelegate<CenterViewDelegate> centerViewDelegate;

    // The whole tile's button (single tiles) and the row's buttons.
    plat::Button* button() const { return buttons_.value(0); }
    QList<plat::Button*> buttons() const { return buttons_; }
    QString title() const { return title_; }

    void oneBtnClick();
    void btnClick(int tag);

private:
    explicit ItemView(const QRect& frame);

    QList<plat::Button*> buttons_;
    QString title_;
};
