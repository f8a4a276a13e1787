/*
 * Draws a voice bubble and turns taps into playback requests whose status reports drive the
 * speaker animation. A tap goes through startPlayAudio to the sign-in manager, and its reports
 * come back to playStatusChanged, which runs or removes the timer; having a timer is what counts
 * as playing. The number in playRequest_ ties a report to the message it was asked for, so a
 * reused bubble is not animated by an older voice.
 */
#include "chat/AudioButton.h"

#include "app/screens/PubllicMaskViewHelper.h"
#include "im/IMServerManager.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "voice/PlayerManager.h"

#include <QTimer>

namespace {

constexpr qint64 kPlayId = 0;

} // namespace

AudioButton::AudioButton(QWidget* parent) : plat::Button(parent)
{
    setBackgroundColor(Qt::transparent);
    setAdjustsImageWhenHighlighted(false);
    background_ = new plat::ImageView(this);
    background_->setStretchCaps(17, 23);
    speaker_ = new plat::ImageView(this);
    speaker_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    addTarget([this] { selfClicked(); });
    addGestureRecognizer(new plat::LongPressGestureRecognizer([this](plat::LongPressGestureRecognizer* press) {
        if (press->state() != plat::LongPressGestureRecognizer::State::Ended)
            return;
        if (AudioButtonDelegate* listener = m_delegate.get())
            listener->AudioButtonLongPressed();
    }));
}

// The timer is a child of the button, so Qt deletes it; unlike stopPlay, this leaves the feed's
// player alone.
AudioButton::~AudioButton()
{
    if (m_timer)
        m_timer->stop();
    m_delegate = nullptr;
}

void AudioButton::setDirection(bool isSelf, const QRect& frame, const QString& path)
{
    // Setting the same file and side again keeps the request number, so a running animation goes
    // on and its later reports still count.
    const bool another = path != path_ || isSelf != isSelf_;
    if (another) {
        if (isPlaying())
            stopPlay();
        ++playRequest_; // a reused bubble ignores its former message's reports
    }
    isSelf_ = isSelf;
    path_ = path;
    setFrame(frame);
    background_->setFrame(QRect(0, 0, frame.width(), frame.height()));
    background_->setImage(plat::Image::named(isSelf ? QStringLiteral("chat_out_bg") : QStringLiteral("chat_in_bg")));
    // The speaker faces the bubble's tail.
    const int side = 20;
    // In an 80 x 40 bubble the speaker sits at x = 80 - 20 - 18 = 42 for an own message and at 18
    // otherwise, with y = 10.
    speaker_->setFrame(isSelf ? QRect(frame.width() - side - 18, (frame.height() - side) / 2, side, side)
                              : QRect(18, (frame.height() - side) / 2, side, side));
    if (!isPlaying()) {
        // Index 2 belongs to frame 3, since 2 % 3 + 1 = 3; the first tick then shows frame 1.
        imageIndex_ = 2;
        showFrame(3);
    }
}

void AudioButton::showFrame(int frame)
{
    speakerName_ = QStringLiteral("%1_voice_playing_f%2").arg(isSelf_ ? "chat_out" : "chat_in").arg(frame);
    speaker_->setImage(plat::Image::named(speakerName_));
}

void AudioButton::selfClicked()
{
    startPlayAudio();
}

void AudioButton::startPlayAudio()
{
    if (path_.isEmpty()) {
        PubllicMaskViewHelper::showTipViewWithWhenChattingWithCenter(
            QStringLiteral("音频文件不存在"), QPoint(plat::kScreenWidth / 2, plat::kScreenHeight / 2), 1);
        return;
    }
    const quint64 request = playRequest_;
    // The callback may outlive the button, in which case this pointer reads null and the report is
    // dropped.
    QPointer<AudioButton> self(this);
    // The manager answers on the main thread, where the bubble's timer and
    // picture live.
    // The one id of every bubble: the engine stops a voice that plays under
    // it instead of starting another.
    IMServerManager::sharedInstance().PlayAudio(path_, kPlayId, [self, request](int status) {
        if (self && self->playRequest_ == request)
            self->playStatusChanged(status);
    });
}

void AudioButton::playStatusChanged(int status)
{
    if (status == 1) {
        // A repeated status 1 reuses the timer, so the timeout stays connected once and a tick
        // advances one frame.
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(kFrameIntervalMs);
            connect(m_timer, &QTimer::timeout, this, &AudioButton::changeImage);
        }
        m_timer->start();
    } else {
        stopPlay();
    }
}

void AudioButton::changeImage()
{
    ++imageIndex_;
    showFrame(imageIndex_ % 3 + 1);
}

void AudioButton::stopPlay()
{
    PlayerManager* feedPlayer = PlayerManager::sharedManager();
    feedPlayer->stopPlaying();
    feedPlayer->setDelegate(nullptr);
    if (m_timer) {
        m_timer->stop();
        // Deletion waits for the event loop, while the null pointer makes isPlaying() false at
        // once.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    imageIndex_ = 2;
    showFrame(3);
    setSelected(false);
}

void AudioButton::releaseTimer()
{
    stopPlay();
}
