#pragma once

// The seam between the picker's camera screen and the machine's cameras. Qt
// Multimedia lives in the device plugin (with the sound devices) that the
// first question about a camera loads, so start-up does not pay for it.
// Nothing here may call into the platform library: the plugin links Qt only.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace plat {

// One camera, as the machine names it.
struct CameraInput {
    enum class Facing { Unknown, Front, Back };
    QByteArray id;
    QString description;
    Facing facing = Facing::Unknown;
};

// A running camera: its moving picture, and a still when asked. Every
// callback runs on the main thread; none runs after the feed is destroyed.
class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    // Starts the picture: each frame, upright, goes to `frame`; a camera that
    // fails (now or later) says why to `failed`.
    virtual void start(std::function<void(const QImage&)> frame, std::function<void(const QString&)> failed) = 0;
    // Takes a still: `taken` gets the picture, upright, or a null picture
    // when none could be taken.
    virtual void takeStill(std::function<void(const QImage&)> taken) = 0;
};

// The cameras of a machine (the device plugin's), of a picture file, or none.
class CameraDevices {
public:
    virtual ~CameraDevices() = default;
    virtual QList<CameraInput> videoInputs() = 0;
    // The feed of the input with `id`; null when it cannot be opened.
    virtual std::unique_ptr<CameraFeed> openFeed(const QByteArray& id) = 0;
};

} // namespace plat

#define VZ_CAMERA_DEVICES_IID "vari_zidu.platform.CameraDevices/1"
Q_DECLARE_INTERFACE(plat::CameraDevices, VZ_CAMERA_DEVICES_IID)
