#pragma once

#include "platform/ui/CameraDevices.h"

namespace plat {

// The cameras the app sees. By default the machine's, asked through the
// device plugin on the first question; VARI_ZIDU_CAMERA=none leaves the
// app without a camera and VARI_ZIDU_CAMERA=<picture file> makes that
// picture the one camera (machines without a camera, tests, screenshots).
class Camera {
public:
    static QList<CameraInput> videoInputs();
    // The input facing that way: a camera that does not say which way it
    // faces (a desktop's webcam) looks at the user, so it counts as front.
    static bool hasInputFacing(CameraInput::Facing facing);
    // The feed of the input facing that way, else of the first input; null
    // without one.
    static std::unique_ptr<CameraFeed> open(CameraInput::Facing facing);

    // Cameras put in place of the ones above (a test's); null restores them.
    static void setDevices(std::shared_ptr<CameraDevices> devices);
    // A picture file as the one camera: its frames and its stills are the
    // picture, upright. A file that is not a picture is a camera that fails.
    static std::shared_ptr<CameraDevices> pictureFileCamera(const QString& path);
    // No camera at all.
    static std::shared_ptr<CameraDevices> noCamera();
};

} // namespace plat
