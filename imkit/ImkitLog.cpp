#include "imkit/ImkitLog.h"

// Debug lines (the kit log's console copy) are off unless a rule turns
// them on ("imkit.debug=true"); warnings always show.
Q_LOGGING_CATEGORY(lcImkit, "imkit", QtInfoMsg)
