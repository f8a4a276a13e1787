#pragma once

#include <QPixmap>
#include <QString>

namespace plat {

// Drawings (SVG) of the bundle rendered to pixels once and kept under
// <Caches>/RenderedSvg as the pixels themselves: a later start copies them
// back as they are, with no drawing parsed and no picture decoded (a start
// screen's full-screen background took longer to inflate from a PNG than
// the rest of the screen took to build). A file is named by a digest of the
// drawing, so a changed drawing is rendered anew; a file that is not whole
// is rendered and written again.
class SvgRenderCache {
public:
    // The drawing at `path` at its own size in points, rendered at twice
    // that in pixels for the phone's 2x screen (24 points square when it
    // names none). Null when it is not a drawing that can be read.
    static QPixmap atDefaultSize(const QString& path);
    static QString folder();
    // The file the drawing `drawing` (its bytes) is kept in.
    static QString fileOf(const QByteArray& drawing);
};

} // namespace plat
