#pragma once

#include <QtGlobal>

namespace plat::detail {

// The bytes a connected TCP socket holds that its peer has not acknowledged
// yet, sent or still waiting to be: what was handed to the socket and the
// other side has not taken. -1 when the system does not say.
qint64 unacknowledgedBytes(qintptr socket);

} // namespace plat::detail
