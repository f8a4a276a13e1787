#pragma once

#include "emoji/LomRichTextImageRun.h"

#include <QSet>

// An emoji of a message text: an image code ("[57]") drawn as the bundle
// picture of that name.
class LomRichTextEmojiRun : public LomRichTextImageRun {
public:
    LomRichTextEmojiRun();

    // Draws the picture named by originalText (nothing when the bundle lacks
    // it; the room stays taken). Answers true.
    bool drawRunWithRect(QPainter& painter, const QRectF& rect) override;

    // The text with each image code the tables know replaced by one space,
    // adding an emoji run for each to `runs`. The tokens run from an opener
    // to "]": "(" when the text holds both "(" and "]", else "[" when it
    // holds "[" and "]"; without either pair the text comes back unchanged.
    static QString analyzeText(const QString& text, LomRichTextRuns& runs);
    // Every image code of the topic and web tables.
    static QSet<QString> emojiStringArray();
};
