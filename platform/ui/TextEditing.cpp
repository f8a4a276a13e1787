/*
 * Works out which stretch of text an edit touches and which key text may be inserted. Positions
 * and lengths are in UTF-16 units, but the steps follow grapheme boundaries. The functions keep no
 * state, and a position or range outside the text is pulled back into it.
 */
#include "platform/ui/TextEditing.h"

#include <QHideEvent>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QWidget>

namespace plat::textediting {

Range characterBefore(const QString& text, int position)
{
    position = std::clamp(position, 0, int(text.size()));
    if (position == 0)
        return Range{0, 0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    // With "a" followed by a surrogate pair, position 3 steps back to boundary 1 and gives {1, 2},
    // so both halves go together.
    const int start = int(finder.toPreviousBoundary());
    return start < 0 ? Range{position - 1, 1} : Range{start, position - start};
}

Range characterAfter(const QString& text, int position)
{
    position = std::clamp(position, 0, int(text.size()));
    if (position >= text.size())
        return Range{position, 0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    const int end = int(finder.toNextBoundary());
    return end < 0 ? Range{position, 1} : Range{position, end - position};
}

QStringList keystrokes(const QString& text)
{
    QStringList keys;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        int end = int(finder.toNextBoundary());
        // Moving on by at least one unit keeps the loop from standing still if the finder reports
        // no further boundary (-1).
        if (end <= start)
            end = start + 1;
        keys << text.mid(start, end - start);
        start = end;
    }
    return keys;
}

Range clamped(const Range& range, int length)
{
    const int location = std::clamp(range.location, 0, length);
    // The length is limited by what is left after the location: {8, 5} in a text of 10 becomes {8,
    // 2}.
    return Range{location, std::clamp(range.length, 0, length - location)};
}

bool isInsertable(const QString& keyText)
{
    if (keyText.isEmpty())
        return false;
    for (QChar c : keyText) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void releaseFocusOnHide(QWidget* editor, const QHideEvent* event)
{
    if (!event->spontaneous() && editor->hasFocus())
        editor->clearFocus();
}

} // namespace plat::textediting
