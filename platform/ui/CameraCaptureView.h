#pragma once

#include "platform/ui/CameraDevices.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace plat {

class Button;
class ImageView;
class Label;

// The camera screen of the picker: the camera's picture filling the screen,
// a shutter and "取消" under it; once a picture is taken it stays on the
// screen with "重拍" (back to the camera) and "使用照片" (hand it back).
class CameraCaptureView : public View {
    Q_OBJECT
public:
    explicit CameraCaptureView(QWidget* parent = nullptr);
    ~CameraCaptureView() override;

    // Runs `feed` into the screen; a null feed is a camera that cannot be
    // opened, which the screen says.
    void start(std::unique_ptr<CameraFeed> feed);

    // What the user ends with: the picture taken, or nothing.
    std::function<void(const QImage&)> onUse;
    std::function<void()> onCancel;

    // The user's actions, as the buttons run them.
    void takePicture();
    void retake();
    void usePicture();
    void cancel();

    // What is on the screen.
    ImageView* preview() const { return preview_; }
    QImage lastFrame() const { return lastFrame_; }
    QImage taken() const { return taken_; }
    Button* shutterButton() const { return shutter_; }
    Button* cancelButton() const { return cancel_; }
    Button* retakeButton() const { return retake_; }
    Button* useButton() const { return use_; }
    Label* messageLabel() const { return message_; }

protected:
    void layoutSubviews() override;

private:
    void showFrame(const QImage& frame);
    void showStill(const QImage& still);
    void fail(const QString& why);
    void showControls();

    std::unique_ptr<CameraFeed> feed_;
    ImageView* preview_ = nullptr;
    View* bar_ = nullptr;
    Button* shutter_ = nullptr;
    Button* cancel_ = nullptr;
    Button* retake_ = nullptr;
    Button* use_ = nullptr;
    Label* message_ = nullptr;
    QImage lastFrame_;
    QImage taken_;
    bool taking_ = false;
    bool failed_ = false;
};

} // namespace plat
