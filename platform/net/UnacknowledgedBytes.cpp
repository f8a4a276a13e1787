#include "platform/net/UnacknowledgedBytes.h"

#ifdef __linux__
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace plat::detail {

qint64 unacknowledgedBytes(qintptr socket)
{
#ifdef __linux__
    // For TCP, the send queue counts every byte until the peer acknowledges it.
    int queued = 0;
    if (::ioctl(int(socket), SIOCOUTQ, &queued) == 0 && queued >= 0)
        return queued;
#else
    Q_UNUSED(socket);
#endif
    return -1;
}

} // namespace plat::detail
