#pragma once

#include "platform/ui/View.h"

class QTimer;

// The sound waves of a voice bubble: three arcs that light up one after the
// other while the clip plays, all lit when still. They open to the right in
// a received bubble and to the left in one the user sent.
class TavoVoiceAnimationView : public plat::View {
    Q_OBJECT
public:
    static constexpr int kSize = 20;
    static constexpr int kFrameMs = 300;

    explicit TavoVoiceAnimationView(bool received, QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // How many arcs are lit now (3 when still).
    int litArcs() const { return lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool received_;
    int lit_ = 3;
    QTimer* timer_;
};
