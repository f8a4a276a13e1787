#pragma once

#include "platform/ui/View.h"

#include <QStringList>

// A strip of 60 pt pictures, 65 pt apart, loaded from their addresses.
class TavoContactPhotosView : public plat::View {
    Q_OBJECT
public:
    explicit TavoContactPhotosView(const QRect& frame, QWidget* parent = nullptr);

    QStringList photos;
    // Rebuilds the pictures from `photos`.
    void reloadData();
};
