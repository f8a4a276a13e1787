/*
 * Finds image codes in a message and draws their pictures. analyzeText scans the text once,
 * collecting a token from an opener to "]" and checking it against the codes of both tables. A
 * known token leaves a single space in the result and a run over that space; an unknown one goes
 * back as plain text.
 */
#include "emoji/LomRichTextEmojiRun.h"

#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/Image.h"

LomRichTextEmojiRun::LomRichTextEmojiRun()
{
    type = Emoji;
}

bool LomRichTextEmojiRun::drawRunWithRect(QPainter& painter, const QRectF& rect)
{
    plat::Image::drawNamed(painter, originalText, rect);
    return true;
}

QSet<QString> LomRichTextEmojiRun::emojiStringArray()
{
    const InputContentInChatViewManger& tables = InputContentInChatViewManger::sharedInstance();
    QSet<QString> codes;
    for (const QString& code : tables.Global_TopicEmoji().values())
        codes.insert(code);
    for (const QString& code : tables.Global_WebEmoji().values())
        codes.insert(code);
    return codes;
}

QString LomRichTextEmojiRun::analyzeText(const QString& text, LomRichTextRuns& runs)
{
    if (text.isNull())
        return QString("");
    const QChar closer(']');
    QChar opener;
    if (text.contains('(') && text.contains(closer))
        opener = '(';
    else if (text.contains('[') && text.contains(closer))
        opener = '[';
    else
        return text;

    const QSet<QString> known = emojiStringArray();
    QString result;
    QString token;     // units collected since an opener
    qint32 shrink = 0; // how much shorter the result is than the text so far
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool collecting = !token.isEmpty() && token.at(0) == opener;
        if (c != opener && !collecting) {
            result += c;
            continue;
        }
        if (c == opener && collecting) {
            // A new opener inside a token: what was collected is plain text.
            result += token;
            token.clear();
        }
        token += c;
        // The last character also ends a token, so an unclosed "[5" is still checked and put back
        // instead of dropped.
        if (c != closer && i != text.size() - 1)
            continue;
        if (known.contains(token)) {
            auto run = std::make_shared<LomRichTextEmojiRun>();
            run->originalText = token;
            // Positions count in the shortened result. In "a[57][57]" with "[57]" known, the first
            // code ends at i = 4 and gets 4 + 1 - 0 - 4 = 1; shrink becomes 3, and the second gets
            // 8 + 1 - 3 - 4 = 2.
            run->range = plat::Range{int(i + 1 - shrink - token.size()), 1};
            runs.append(run);
            result += ' ';
            shrink += qint32(token.size() - 1);
        } else {
            result += token;
        }
        token.clear();
    }
    return result;
}
