/*
 * Gives the lcUi category its single definition; the header only declares it.
 */
#include "platform/ui/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "platform.ui")
