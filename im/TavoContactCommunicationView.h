#pragma once

#include "platform/ui/View.h"

namespace plat {
class Button;
}

// The contact card's buttons: "即时消息", "拨打电话", "发短消息" and, for a
// teacher, "点击拨号" in two columns; otherwise (resetsize) three stacked
// full-width buttons without "点击拨号".
class TavoContactCommunicationView : public plat::View {
    Q_OBJECT
public:
    explicit TavoContactCommunicationView(const QRect& frame, QWidget* parent = nullptr);

    plat::Button* sendmesgCommunicationButton();
    plat::Button* messageCommunicationButton();
    plat::Button* videoCommunicationButton();
    // Made on first use; a view after resetsize has none.
    plat::Button* p2pCommunicationButton();
    bool hasP2pButton() const { return p2p_ != nullptr; }

    // Three full-width buttons, 192 pt high.
    void resetsize();

private:
    plat::Button* makeButton(plat::Button*& slot, const QString& title);
    void layOutTwoColumns();

    plat::Button* sendmesg_ = nullptr;
    plat::Button* p2p_ = nullptr;
    plat::Button* message_ = nullptr;
    plat::Button* video_ = nullptr;
    bool stacked_ = false;
};
