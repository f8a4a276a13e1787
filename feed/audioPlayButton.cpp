/*
 * Draws a voice clip's button and runs its animation from a timer. The tag of audioview_ holds the
 * animation's state: updateProgress reads it, shows the matching picture and stores the next tag.
 * startplay and stopplay only drive the picture; the sound itself is played elsewhere.
 */
#include "feed/audioPlayButton.h"

#include "platform/dispatch/Timer.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

audioPlayButton::audioPlayButton(const QRect& frame, const QString& lenth, QWidget* parent)
    : plat::Button(frame, parent)
    , audiilenth_(lenth)
{
    const int w = frame.width();
    const int h = frame.height();
    setBackgroundColor(plat::Color::rgb(61, 156, 48));
    setCornerRadius(8);
    // Picture and text meet at the middle: a 70 x 25 button has the picture at x = 10 to 35 and
    // the text from 35 on.
    audioview_ = new plat::ImageView(QRect(w / 2 - h, 0, h, h), this);
    audioview_->setImage(plat::Image::named(QStringLiteral("astop.png")));
    audioview_->setTag(0);
    audioview_->setUserInteractionEnabled(false);
    lengthLabel_ = new plat::Label(QRect(w / 2, 0, h, h), this);
    lengthLabel_->setFont(plat::Font::systemFont(14));
    lengthLabel_->setTextColor(plat::Color::white());
    lengthLabel_->setText(lenth);
    lengthLabel_->setUserInteractionEnabled(false);
}

audioPlayButton::~audioPlayButton() = default;

void audioPlayButton::startplay()
{
    // A second start replaces the timer, so two never advance the same tag.
    if (timer_)
        timer_->stop();
    timer_ = std::make_unique<plat::Timer>([this] { updateProgress(); });
    timer_->setInterval(300);
    timer_->start();
}

void audioPlayButton::stopplay()
{
    if (timer_)
        timer_->stop();
    timer_.reset();
    audioview_->setImage(plat::Image::named(QStringLiteral("astop.png")));
    audioview_->setTag(0);
}

bool audioPlayButton::isAnimating() const
{
    return timer_ && timer_->isActive();
}

void audioPlayButton::updateProgress()
{
    static const char* const frames[] = {"aPlaying001.png", "aPlaying002.png", "aPlaying003.png"};
    int step = audioview_->tag();
    int next = 0;
    QString picture;
    switch (step) {
    // Tag 0 is the still picture and 3 the last frame; both lead to the first frame, so the tags
    // run 0, 1, 2, 3, 1, 2, 3.
    case 0:
    case 3:
        picture = QLatin1String(frames[0]);
        next = 1;
        break;
    case 1:
        picture = QLatin1String(frames[1]);
        next = 2;
        break;
    case 2:
        picture = QLatin1String(frames[2]);
        next = 3;
        break;
    default:
        picture = QStringLiteral("astop.png");
        next = 0;
        break;
    }
    audioview_->setImage(plat::Image::named(picture));
    audioview_->setTag(next);
}
