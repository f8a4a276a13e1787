#pragma once

#include "platform/ui/Geometry.h"

#include <QString>

class QHideEvent;
class QWidget;

namespace plat::textediting {

// The range one backspace removes before `position` (a whole character:
// a surrogate pair or a character with its combining marks).
Range characterBefore(const QString& text, int position);
// The range one forward delete removes after `position`.
Range characterAfter(const QString& text, int position);
// Splits typed text into the characters a keyboard sends one by one.
QStringList keystrokes(const QString& text);
// A range kept inside the text.
Range clamped(const Range& range, int length);
// Whether a key's text is something to insert (not a control character).
bool isInsertable(const QString& keyText);
// For an input's editor that is being hidden with its view or a view around
// it (a screen dismissed or popped): it lets go of Qt's keyboard focus, which
// Qt would otherwise hand on to the next input of the window, and that one
// would start editing by itself. A window minimised keeps it.
void releaseFocusOnHide(QWidget* editor, const QHideEvent* event);

} // namespace plat::textediting
