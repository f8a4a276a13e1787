/*
 * Defines lcIm, the logging category whose messages are tagged "im".
 */
#include "im/ImLog.h"

Q_LOGGING_CATEGORY(lcIm, "im")
