#pragma once

#include <QPixmap>
#include <QString>

namespace plat {

// Drawings (SVG) of the bundle rendered to pixels once and kept as PNG files
// under <Caches>/RenderedSvg: a later start reads the pixels back instead of
// parsing and drawing the drawing again. A file is named by a digest of the
// drawing, so a changed drawing is rendered anew; a cached file that cannot
// be read is rendered and written again.
class SvgRenderCache {
public:
    // The drawing at `path` at its own size in points, rendered at twice
    // that in pixels for the phone's 2x screen (24 points square when it
    // names none). Null when it is not a drawing that can be read.
    static QPixmap atDefaultSize(const QString& path);
    static QString folder();
};

} // namespace plat
