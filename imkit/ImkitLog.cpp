#include "imkit/ImkitLog.h"

// Debug lines (the kit log's console copy among them) are off unless the
// logging rules turn them on.
Q_LOGGING_CATEGORY(lcImkit, "imkit", QtInfoMsg)
