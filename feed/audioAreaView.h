#pragma once

#include "platform/ui/View.h"

#include <QStringList>

// A row of voice buttons for the community-side feed: one 44 x 21 green
// button per clip, titled with its length. The buttons have no action.
class audioAreaView : public plat::View {
    Q_OBJECT
public:
    audioAreaView(const QRect& frame, const QStringList& audiourls, const QStringList& audiolength,
                  QWidget* parent = nullptr);
    QStringList audiourllist() const { return audiourllist_; }

private:
    QStringList audiourllist_;
};
