#pragma once

#include "platform/ui/ScrollView.h"

#include <QPixmap>
#include <QStringList>

// A strip of 44 x 44 pictures for the community-side feed, loaded by
// address; a tap on one is only written to the log.
class imageareaView : public plat::ScrollView {
    Q_OBJECT
public:
    imageareaView(const QRect& frame, const QStringList& imageurls, QWidget* parent = nullptr);
    QStringList imageurls() const { return imageurls_; }
    QList<QPixmap> images() const { return images_; }
    void tapimage(int tag);

private:
    QStringList imageurls_;
    QList<QPixmap> images_;
};
