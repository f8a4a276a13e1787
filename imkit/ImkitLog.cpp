#include "imkit/ImkitLog.h"

Q_LOGGING_CATEGORY(lcImkit, "imkit")
