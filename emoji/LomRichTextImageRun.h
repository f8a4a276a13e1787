#pragma once

#include "emoji/LomRichTextBaseRun.h"

// A run shown as a picture in place of its one character: a square a tenth
// larger than the font's height, its bottom as far below the baseline as
// the font's descent grown by a tenth.
class LomRichTextImageRun : public LomRichTextBaseRun {
public:
    // How much larger than the font a picture is.
    static constexpr float kScale = 1.1f;

    qreal ascent() const;
    qreal descent() const;
    qreal width() const;

    // Puts the picture (an inline object) in place of the run's character.
    void replaceTextWithAttributedString(QTextDocument& document, plat::TextAttachmentStore& attachments) override;
};
