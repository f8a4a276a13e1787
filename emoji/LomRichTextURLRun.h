#pragma once

#include "emoji/LomRichTextBaseRun.h"

// A web address in a message text, shown in the link colour; a touch on it
// is reported to the view's delegate.
class LomRichTextURLRun : public LomRichTextBaseRun {
public:
    LomRichTextURLRun();

    void replaceTextWithAttributedString(QTextDocument& document, plat::TextAttachmentStore& attachments) override;

    // Adds a link run for every web address ("http://", "https://", "ftp://"
    // or "www." followed by a host name) in `text`; the text is unchanged.
    static QString analyzeText(const QString& text, LomRichTextRuns& runs);
};
