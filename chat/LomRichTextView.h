#pragma once

#include "platform/ui/Label.h"

// Stand-in of the rich-text view that draws message text with emoji and
// link runs: it draws the text wrapped, with no emoji pictures or links; the
// chat subsystem replaces it.
class LomRichTextView : public plat::Label {
    Q_OBJECT
public:
    explicit LomRichTextView(const QRect& frame, QWidget* parent = nullptr);

    // Colours the text up to the first ":" as a sender's name.
    bool bShowName() const { return bShowName_; }
    void setBShowName(bool show) { bShowName_ = show; }

private:
    bool bShowName_ = false;
};
