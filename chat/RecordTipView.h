#pragma once

#include "platform/ui/ImageView.h"

namespace plat {
class Label;
}

// The box over the chat while the hold-to-talk key is held: the input level
// as one of "record_animate_1" to "record_animate_14" and how to cancel;
// red look ("松开手指,取消发送") while the finger is off the key.
class RecordTipView : public plat::ImageView {
    Q_OBJECT
public:
    explicit RecordTipView(const QRect& frame, QWidget* parent = nullptr);

    void setWhiteState();
    void setRedState();
    // A level 1 to 10 (the engine's 0 to 9 plus one).
    void setVolumeIndex(int level);
    // The level picture's number for a level: level / 10 x 14, cut.
    static int pictureForLevel(int level);

    QString iconName() const { return iconName_; }
    plat::ImageView* m_tipIcon = nullptr;
    plat::Label* m_tipText = nullptr;

private:
    void showIcon(const QString& name);

    QString iconName_;
};
