#include "platform/ui/Snapshot.h"

namespace plat {

QImage snapshot(QWidget* view)
{
    if (!view)
        return {};
    view->ensurePolished();
    return view->grab().toImage();
}

} // namespace plat
