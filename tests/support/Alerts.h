#pragma once

#include <QString>

namespace testsupport {

// The alert on screen as "title|message|buttons" (the buttons' titles joined
// by ","), then closed as a user would, with the button of that index;
// "<none>" when no alert is up.
QString takeAlert(int button = 0);

} // namespace testsupport
