#include "labelInHomeworkCell.h"

#include "chat/emoji/EmojiShifterUtil.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>

labelInHomeworkCell::labelInHomeworkCell(const QRect& frame, QWidget* parent) : LomRichTextView(frame, parent)
{
    setUserInteractionEnabled(true);
}

QString labelInHomeworkCell::convertCodes(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\(#\\w*\\)|\\[#\\w*\\]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString converted = text;
    QSet<QString> seen;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QString code = it.next().captured(0);
        if (seen.contains(code))
            continue;
        seen.insert(code);
        const QString image = EmojiShifterUtil::getOrginal(code);
        if (!image.isNull())
            converted.replace(code, image);
    }
    return converted;
}

void labelInHomeworkCell::analyze(const QString& text)
{
    setText(convertCodes(text));
}

QString labelInHomeworkCell::analyze(const QString& text, bool showComment)
{
    setBShowName(showComment);
    const QString converted = convertCodes(text);
    setText(converted);
    return converted;
}

void labelInHomeworkCell::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (labelInHomeworkCellDelegate* delegate = m_delegate.get())
        delegate->labelInHomeworkCellTouchedCallback();
}
