#pragma once

#include "platform/ui/Button.h"

#include <memory>

namespace plat {
class ImageView;
class Label;
class Timer;
} // namespace plat

// The green button of a voice clip: a loudspeaker that animates in three
// steps while the clip plays, and the clip's length beside it.
class audioPlayButton : public plat::Button {
    Q_OBJECT
public:
    audioPlayButton(const QRect& frame, const QString& lenth, QWidget* parent = nullptr);
    ~audioPlayButton() override;

    QString audiourl() const { return audiourl_; }
    void setAudiourl(const QString& url) { audiourl_ = url; }
    QString audiilenth() const { return audiilenth_; }

    // Starts (or restarts) the animation: a step every 0.3 s.
    void startplay();
    // Stops it and shows the still loudspeaker.
    void stopplay();
    // One step of the animation.
    void updateProgress();

    bool isAnimating() const;
    plat::ImageView* audioview() const { return audioview_; }
    plat::Label* lengthLabel() const { return lengthLabel_; }

private:
    QString audiourl_;
    QString audiilenth_;
    plat::ImageView* audioview_ = nullptr;
    plat::Label* lengthLabel_ = nullptr;
    std::unique_ptr<plat::Timer> timer_;
};
