#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/WeakDelegate.h"

#include <QVariant>

namespace plat {
class Button;
class RemoteImageView;
} // namespace plat

class ClassIconImageViewDelegate {
public:
    virtual ~ClassIconImageViewDelegate() = default;
    virtual void headBeClicked() {}
};

// A round avatar that loads its picture from an address and tells a
// delegate when it is tapped.
class ClassIconImageView : public plat::ImageView {
    Q_OBJECT
public:
    explicit ClassIconImageView(const QRect& frame, QWidget* parent = nullptr);

    // `source`: a QUrl or an address text (loaded), a QPixmap (shown), or
    // nothing. The inner picture is inset by `inset` on every side and cut
    // to a circle; `defaultImg` names the bundle picture shown until the
    // download arrives (none when empty).
    void setNewImage(const QVariant& source, int inset, const QString& defaultImg);

    void setM_headClkDelegate(ClassIconImageViewDelegate* delegate) { m_headClkDelegate = delegate; }
    void headIconClicked();

    plat::RemoteImageView* classIconView = nullptr;
    plat::Button* classIconBtn = nullptr;

private:
    plat::WeakDelegate<ClassIconImageViewDelegate> m_headClkDelegate;
};
