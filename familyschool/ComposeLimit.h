#pragma once

#include "platform/ui/Geometry.h"

#include <QString>

class QWidget;

namespace plat {
class Label;
class TextView;
} // namespace plat

// The 140-unit limit of the family-school compose screens (lengths in
// UTF-16 code units, as the service counts them).
namespace composelimit {

inline constexpr int MaxLength = 140;

// Whether an edit may happen: a deletion always may; any other change only
// while the result stays within the limit (else the alert
// "超出最大可输入长度" is shown).
bool allowsChange(const QString& text, const plat::Range& range, const QString& replacement);

// The text cut to at most `limit` units at a whole character, so that an
// emoji (a surrogate pair, or a sequence joined into one picture) is never
// split in half.
QString cutToLimit(const QString& text, int limit = MaxLength);

// "还能输入%d字" with what is left, never below 0.
QString counterText(const QString& text);

// After a change: cuts a text that grew past the limit (with the alert)
// and updates the counter.
void textDidChange(plat::TextView* textView, plat::Label* counter);

} // namespace composelimit
