/*
 * Defines the logging category `lcAlbums`, filtered under the name "albums".
 */
#include "AlbumsLog.h"

Q_LOGGING_CATEGORY(lcAlbums, "albums")
