#pragma once

#include "platform/ui/RemoteImageView.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class Button;
}

class ReceivedImageviewDelegate {
public:
    virtual ~ReceivedImageviewDelegate() = default;
    // A press held on the picture, once when it begins.
    virtual void longPressedInReceivedImageview() {}
    // A tap on the picture: the full picture's address (a file path, or a
    // remote address).
    virtual void onSeeCurrentImageIdBigPic(const QString& address) {}
};

// The picture inside a picture bubble: a clear button over it takes the
// tap and the long press.
class ReceivedImageview : public plat::RemoteImageView {
    Q_OBJECT
public:
    explicit ReceivedImageview(const QRect& frame, QWidget* parent = nullptr);

    // Places the view and the button over it.
    void setNewFrame(const QRect& frame);
    void setDelegate(ReceivedImageviewDelegate* delegate) { m_delegate = delegate; }

    void imageTouched();

    QString m_strImageUrl;
    QString m_origianPicturePath;
    bool isLocationSnap = false;
    plat::Button* m_btn = nullptr;

private:
    plat::WeakDelegate<ReceivedImageviewDelegate> m_delegate;
};
