/*
 * Finds web addresses with one regular expression and, once the document exists, colours their
 * characters and tags them with the run. The address text stays in place at its full length.
 */
#include "emoji/LomRichTextURLRun.h"

#include "platform/ui/Color.h"

#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

LomRichTextURLRun::LomRichTextURLRun()
{
    type = URL;
    isResponseTouch = true;
}

void LomRichTextURLRun::replaceTextWithAttributedString(QTextDocument& document, plat::TextAttachmentStore& attachments)
{
    QTextCursor cursor(&document);
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    QTextCharFormat link;
    link.setForeground(plat::Color::systemBlue());
    cursor.mergeCharFormat(link);
    // The base mark is merged on top, so the colour just set and the text length stay as they are.
    LomRichTextBaseRun::replaceTextWithAttributedString(document, attachments);
}

QString LomRichTextURLRun::analyzeText(const QString& text, LomRichTextRuns& runs)
{
    static const QRegularExpression addresses(
        QStringLiteral(
            "((http[s]{0,1}|ftp)://[a-zA-Z0-9\\.\\-]+\\.([a-zA-Z]{2,4})(:\\d+)?(/[a-zA-Z0-9\\.\\-~!@#$%^&*+?:_/=<>]*)?)|"
            "(www.[a-zA-Z0-9\\.\\-]+\\.([a-zA-Z]{2,4})(:\\d+)?(/[a-zA-Z0-9\\.\\-~!@#$%^&*+?:_/=<>]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = addresses.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        auto run = std::make_shared<LomRichTextURLRun>();
        run->originalText = match.captured();
        run->range = plat::Range{int(match.capturedStart()), int(match.capturedLength())};
        runs.append(run);
    }
    return text;
}
