#pragma once

#include "platform/ui/Button.h"

// A key of an emoji keyboard: a plain button that knows which face it is.
class FaceButton : public plat::Button {
    Q_OBJECT
public:
    using plat::Button::Button;

    qint64 buttonIndex = 0;
};
