/*
 * Replaces the text codes in a message with image codes and strips characters stored as surrogate
 * pairs. convertTextCodes() finds candidates by pattern and asks getOrginal() for each, which
 * tries the topic table before the fixed festival table.
 */
#include "emoji/EmojiShifterUtil.h"

#include "emoji/InputContentInChatViewManger.h"

#include <QRegularExpression>

const EmojiTable& EmojiShifterUtil::festivalTable()
{
    static const EmojiTable table({
        {QStringLiteral("[#节日好]"), QStringLiteral("[57]")},
        {QStringLiteral("[#快乐0]"), QStringLiteral("[58]")},
        {QStringLiteral("[#快乐1]"), QStringLiteral("[59]")},
        {QStringLiteral("[#快乐2]"), QStringLiteral("[60]")},
        {QStringLiteral("[#快乐男]"), QStringLiteral("[61]")},
        {QStringLiteral("[#快乐女]"), QStringLiteral("[62]")},
        {QStringLiteral("[#爱你]"), QStringLiteral("[63]")},
        {QStringLiteral("[#辛苦0]"), QStringLiteral("[64]")},
        {QStringLiteral("[#辛苦1]"), QStringLiteral("[65]")},
        {QStringLiteral("[#谢谢]"), QStringLiteral("[66]")},
    });
    return table;
}

QString EmojiShifterUtil::getOrginal(const QString& code)
{
    const QString fromTopic = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji().value(code);
    // Tests for null, not empty: a topic entry with an empty but non-null image still counts as
    // found and hides the festival table.
    if (!fromTopic.isNull())
        return fromTopic;
    return festivalTable().value(code);
}

QString EmojiShifterUtil::convertTextCodes(const QString& text)
{
    // \w with Unicode properties, so Chinese names match.
    static const QRegularExpression codes(QStringLiteral("\\(#\\w*\\)|\\[#\\w*\\]"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    // End of the part of the text already copied to out. In "hi[#谢谢]!" the match spans 2 to 7, so
    // "hi" and "[66]" are added, done becomes 7, and the last step adds "!".
    qsizetype done = 0;
    auto it = codes.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString image = getOrginal(match.captured());
        // done stays where it is, so the unknown code is copied unchanged with the next stretch of
        // text.
        if (image.isNull())
            continue;
        out += QStringView(text).mid(done, match.capturedStart() - done);
        out += image;
        done = match.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out;
}

QString EmojiShifterUtil::getStringAfterDeleteOBJECT_REPLACEMENT_CHAR(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Both halves of a pair are surrogates, so the two go together and no lone half is left
        // behind.
        if (!c.isSurrogate())
            out += c;
    }
    return out;
}
