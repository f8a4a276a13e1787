/*
 * Keeps the state of the one audio session behind a single mutex. Setters check and store under
 * the lock, then release it before they stop queues or post notices, so neither runs with mutex_
 * held. The route is never stored: currentRoute works it out from the headset flag, the category,
 * the override and what the current backend offers, and routeName and currentInputPort build on
 * that. Notices are queued to the main queue, so an observer may run after the call that caused
 * its notice has returned.
 */
#include "platform/audio/AudioSession.h"

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioQueueRegistry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/NotificationCenter.h"

namespace plat {

const QString AudioSession::kInterruptionNotification = QStringLiteral("AudioSessionInterruptionNotification");
const QString AudioSession::kRouteChangeNotification = QStringLiteral("AudioSessionRouteChangeNotification");
const QString AudioSession::kMediaServicesWereResetNotification =
    QStringLiteral("AudioSessionMediaServicesWereResetNotification");
const QString AudioSession::kInterruptionTypeKey = QStringLiteral("AudioSessionInterruptionTypeKey");
const QString AudioSession::kRouteChangeReasonKey = QStringLiteral("AudioSessionRouteChangeReasonKey");
const QString AudioSession::kModeDefault = QStringLiteral("AudioSessionModeDefault");
const QString AudioSession::kPortReceiver = QStringLiteral("Receiver");
const QString AudioSession::kPortSpeaker = QStringLiteral("Speaker");
const QString AudioSession::kPortHeadphones = QStringLiteral("Headphones");
const QString AudioSession::kPortBuiltInMic = QStringLiteral("MicrophoneBuiltIn");
const QString AudioSession::kPortHeadsetMic = QStringLiteral("HeadsetMicrophone");

namespace {

// The lambda holds its own copies of the name and userInfo, because it runs after the caller's
// variables are gone.
void postOnMain(const QString& name, const QVariantMap& userInfo)
{
    mainQueue().async(
        [name, userInfo] { NotificationCenter::defaultCenter().postNotificationName(name, {}, userInfo); });
}

// Lets a setter refuse in one statement: the text is stored only if the caller passed a place for
// it, and the result is false either way.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

AudioSession& AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

QString AudioSession::categoryName(Category category)
{
    switch (category) {
    case Category::Ambient:
        return QStringLiteral("Ambient");
    case Category::SoloAmbient:
        return QStringLiteral("SoloAmbient");
    case Category::Playback:
        return QStringLiteral("Playback");
    case Category::Record:
        return QStringLiteral("Record");
    case Category::PlayAndRecord:
        return QStringLiteral("PlayAndRecord");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new category lacks its case.
    return {};
}

bool AudioSession::setCategory(Category category, int options, QString* error)
{
    bool changed = false;
    {
        QMutexLocker lock(&mutex_);
        changed = category != category_;
        category_ = category;
        options_ = options;
    }
    // Setting the same category with other options stores the options but posts nothing.
    if (changed)
        postRouteChange(kReasonCategoryChange);
    return true;
}

AudioSession::Category AudioSession::category() const
{
    QMutexLocker lock(&mutex_);
    return category_;
}

int AudioSession::categoryOptions() const
{
    QMutexLocker lock(&mutex_);
    return options_;
}

bool AudioSession::overrideOutputAudioPort(PortOverride port, QString* error)
{
    bool changed = false;
    {
        QMutexLocker lock(&mutex_);
        // Tested under the same lock as the assignment, so the category cannot change in between.
        // PortOverride::None is accepted in every category.
        if (port == PortOverride::Speaker && category_ != Category::PlayAndRecord)
            return fail(error, QStringLiteral("the loudspeaker override needs the play-and-record category"));
        changed = port != override_;
        override_ = port;
    }
    if (changed)
        postRouteChange(kReasonOverride);
    return true;
}

AudioSession::PortOverride AudioSession::outputOverride() const
{
    QMutexLocker lock(&mutex_);
    return override_;
}

bool AudioSession::setActive(bool active, QString* error)
{
    QMutexLocker lock(&mutex_);
    // Only activation is refused; setActive(false) works during an interruption too.
    if (active && interrupted_)
        return fail(error, QStringLiteral("the session is interrupted"));
    active_ = active;
    return true;
}

bool AudioSession::isActive() const
{
    QMutexLocker lock(&mutex_);
    return active_;
}

bool AudioSession::setMode(const QString& mode, QString* error)
{
    if (mode.isEmpty())
        return fail(error, QStringLiteral("no mode"));
    QMutexLocker lock(&mutex_);
    mode_ = mode;
    return true;
}

QString AudioSession::mode() const
{
    QMutexLocker lock(&mutex_);
    return mode_;
}

float AudioSession::inputGain() const
{
    QMutexLocker lock(&mutex_);
    return inputGain_;
}

bool AudioSession::isInputGainSettable() const
{
    return true;
}

bool AudioSession::setInputGain(float gain, QString* error)
{
    // Written as a negated range so that NaN is refused as well: its comparisons are false, and
    // "gain < 0 || gain > 1" would let it through.
    if (!(gain >= 0.0f && gain <= 1.0f))
        return fail(error, QStringLiteral("the input gain runs from 0 to 1"));
    QMutexLocker lock(&mutex_);
    inputGain_ = gain;
    return true;
}

bool AudioSession::isInputAvailable() const
{
    return AudioBackend::current().hasInput();
}

AudioSession::Route AudioSession::currentRoute() const
{
    // The backend is asked before mutex_ is taken, since the answer may load a plugin or take the
    // backend's own lock.
    const bool hasInput = AudioBackend::current().hasInput();
    const bool hasOutput = AudioBackend::current().hasOutput();
    QMutexLocker lock(&mutex_);
    Route route;
    if (hasInput)
        route.inputs.append(headset_ ? Port{kPortHeadsetMic, QStringLiteral("Headset Microphone")}
                                     : Port{kPortBuiltInMic, QStringLiteral("Built-In Microphone")});
    if (hasOutput) {
        // The headset wins over category and override. Without it, PlayAndRecord with no override
        // gives the receiver, PlayAndRecord with the Speaker override gives the speaker, and so
        // does any other category, such as Playback.
        if (headset_)
            route.outputs.append({kPortHeadphones, QStringLiteral("Headphones")});
        else if (category_ == Category::PlayAndRecord && override_ == PortOverride::None)
            route.outputs.append({kPortReceiver, QStringLiteral("Receiver")});
        else
            route.outputs.append({kPortSpeaker, QStringLiteral("Speaker")});
    }
    return route;
}

QString AudioSession::routeName() const
{
    const Route route = currentRoute();
    if (route.outputs.isEmpty())
        return {};
    const QString output = route.outputs.first().type;
    // category() takes mutex_ again; that works because currentRoute has already released it, and
    // QMutex is not recursive.
    const bool recording = category() == Category::PlayAndRecord || category() == Category::Record;
    if (output == kPortHeadphones)
        return recording ? QStringLiteral("HeadsetInOut") : QStringLiteral("Headphones");
    // currentRoute picks the receiver only for PlayAndRecord, so no recording test is needed here.
    if (output == kPortReceiver)
        return QStringLiteral("ReceiverAndMicrophone");
    // For example, Record with a microphone gives "SpeakerAndMicrophone", while Record without an
    // input, or Playback, gives "Speaker".
    return recording && !route.inputs.isEmpty() ? QStringLiteral("SpeakerAndMicrophone") : QStringLiteral("Speaker");
}

QString AudioSession::currentInputPort() const
{
    const Route route = currentRoute();
    return route.inputs.isEmpty() ? QString() : route.inputs.first().type;
}

void AudioSession::raiseInterruption(InterruptionType type)
{
    if (type == kInterruptionBegan) {
        {
            QMutexLocker lock(&mutex_);
            // Both flags are set before the queues stop, so a setActive(true) made while they stop
            // already fails.
            interrupted_ = true;
            active_ = false;
        }
        audioqueues::stopForInterruption();
    } else {
        QMutexLocker lock(&mutex_);
        // The end only lifts the block on activation. active_ stays false until someone calls
        // setActive(true), and no queue is restarted here.
        interrupted_ = false;
    }
    qCInfo(lcPlatform, "audio session: interruption %s", type == kInterruptionBegan ? "began" : "ended");
    postOnMain(kInterruptionNotification, {{kInterruptionTypeKey, unsigned(type)}});
}

void AudioSession::setHeadsetPluggedIn(bool pluggedIn)
{
    {
        QMutexLocker lock(&mutex_);
        // A repeated report of the same state stops no queue and posts no notice.
        if (headset_ == pluggedIn)
            return;
        headset_ = pluggedIn;
    }
    // headset_ is already false here, so code that asks for the route while the queues stop gets
    // the new one. Output queues are not stopped.
    if (!pluggedIn)
        audioqueues::stopInputsFrom(kPortHeadsetMic);
    qCInfo(lcPlatform, "audio session: headset %s", pluggedIn ? "plugged in" : "pulled out");
    postRouteChange(pluggedIn ? kReasonNewDeviceAvailable : kReasonOldDeviceUnavailable);
}

bool AudioSession::isHeadsetPluggedIn() const
{
    QMutexLocker lock(&mutex_);
    return headset_;
}

void AudioSession::resetMediaServices()
{
    {
        QMutexLocker lock(&mutex_);
        // Only the activation is lost: category, options, mode, override and gain keep their
        // values, and an interruption in progress still blocks setActive(true).
        active_ = false;
    }
    audioqueues::stopForInterruption();
    qCInfo(lcPlatform, "audio session: media services were reset");
    postOnMain(kMediaServicesWereResetNotification, {});
}

void AudioSession::postRouteChange(RouteChangeReason reason)
{
    postOnMain(kRouteChangeNotification, {{kRouteChangeReasonKey, unsigned(reason)}});
}

} // namespace plat
