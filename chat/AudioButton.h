#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

class QTimer;

namespace plat {
class ImageView;
}

class AudioButtonDelegate {
public:
    virtual ~AudioButtonDelegate() = default;
    // A press held on the bubble, reported once when the finger lifts.
    virtual void AudioButtonLongPressed() {}
};

// The bubble of a chat voice message: a speaker on the bubble of its side.
// A tap plays the message's voice file through the chat sign-in manager.
// Every bubble plays under one id, so a tap while any voice plays only stops
// it and the next tap plays the tapped message; the speaker animates every
// 0.3 s while the voice plays. At most one bubble plays.
class AudioButton : public plat::Button {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 300;

    explicit AudioButton(QWidget* parent = nullptr);
    ~AudioButton() override;

    // The side (own: right), the frame and the file (relative to Documents);
    // stops an animation of the former message.
    void setDirection(bool isSelf, const QRect& frame, const QString& path);
    void setDelegate(AudioButtonDelegate* delegate) { m_delegate = delegate; }

    void selfClicked();
    void startPlayAudio();
    // Ends the animation (and stops the feed's Speex player, which shares
    // the audio session); the engine's playback is not touched.
    void stopPlay();
    void releaseTimer();
    void changeImage();

    bool isPlaying() const { return m_timer != nullptr; }
    int imageIndex() const { return imageIndex_; }
    QString m_path() const { return path_; }
    bool m_isSelf() const { return isSelf_; }
    // The speaker picture on show ("chat_out_voice_playing_f3" at rest...).
    QString speakerImageName() const { return speakerName_; }

private:
    void showFrame(int frame);
    // A play state of the engine, on the main thread.
    void playStatusChanged(int status);

    plat::ImageView* background_ = nullptr;
    plat::ImageView* speaker_ = nullptr;
    QString path_;
    bool isSelf_ = false;
    int imageIndex_ = 2;
    QString speakerName_;
    QTimer* m_timer = nullptr;
    // Bumped when the bubble shows another message: reports about the
    // former message's playback are dropped.
    quint64 playRequest_ = 0;
    plat::WeakDelegate<AudioButtonDelegate> m_delegate;
};
