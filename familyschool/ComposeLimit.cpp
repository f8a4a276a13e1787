/*
 * Holds a text view to the length limit in two stages: allowsChange judges an edit before it
 * happens, and textDidChange cuts a text that still grew too long, then refreshes the counter.
 */
#include "ComposeLimit.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <QTextBoundaryFinder>

namespace {

void showTooLong()
{
    plat::AlertView::show(QStringLiteral("超出最大可输入长度"), QString(), QStringLiteral("确定"));
}

} // namespace

bool composelimit::allowsChange(const QString& text, const plat::Range& range, const QString& replacement)
{
    if (range.length > 0 && replacement.isEmpty())
        return true;
    // From 138 units, replacing 2 by 4 gives 140 and passes; replacing 2 by 5 gives 141 and is
    // refused.
    if (text.size() - range.length + replacement.size() <= MaxLength)
        return true;
    showTooLong();
    return false;
}

QString composelimit::cutToLimit(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // A limit that falls inside a character moves back to its start, so the result may be shorter
    // than `limit`.
    finder.setPosition(limit);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    const qsizetype cut = finder.position() < 0 ? 0 : finder.position();
    return text.left(cut);
}

QString composelimit::counterText(const QString& text)
{
    return QStringLiteral("还能输入%1字").arg(qMax(0, MaxLength - int(text.size())));
}

void composelimit::textDidChange(plat::TextView* textView, plat::Label* counter)
{
    if (textView->text().size() > MaxLength) {
        textView->setText(cutToLimit(textView->text()));
        showTooLong();
    }
    counter->setText(counterText(textView->text()));
}
