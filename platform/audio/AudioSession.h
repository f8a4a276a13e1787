#pragma once

#include <QList>
#include <QMutex>
#include <QString>

namespace plat {

// The app's one audio session: what kind of sound the app makes (its
// category), where the sound goes (the route, with a loudspeaker override),
// and what the system tells about it. Its notices go through the default
// notification centre, posted on the main queue: interruptions (userInfo
// kInterruptionTypeKey), route changes (kRouteChangeReasonKey) and a reset
// of the media services. The device's own changes (a call taking the sound,
// a headset plugged in or pulled out) are raised through the same calls a
// test uses.
class AudioSession {
public:
    enum class Category { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };
    enum CategoryOption : int {
        kOptionMixWithOthers = 1,
        kOptionDuckOthers = 2,
        kOptionAllowBluetooth = 4,
        kOptionDefaultToSpeaker = 8,
    };
    enum class PortOverride { None, Speaker };
    enum InterruptionType : unsigned { kInterruptionEnded = 0, kInterruptionBegan = 1 };
    enum RouteChangeReason : unsigned {
        kReasonUnknown = 0,
        kReasonNewDeviceAvailable = 1,
        kReasonOldDeviceUnavailable = 2,
        kReasonCategoryChange = 3,
        kReasonOverride = 4,
        kReasonWakeFromSleep = 6,
        kReasonNoSuitableRouteForCategory = 7,
        kReasonRouteConfigurationChange = 8,
    };
    struct Port {
        QString type;
        QString name;
    };
    struct Route {
        QList<Port> inputs;
        QList<Port> outputs;
    };

    static const QString kInterruptionNotification;
    static const QString kRouteChangeNotification;
    static const QString kMediaServicesWereResetNotification;
    static const QString kInterruptionTypeKey;
    static const QString kRouteChangeReasonKey;
    static const QString kModeDefault;
    // Port types.
    static const QString kPortReceiver;
    static const QString kPortSpeaker;
    static const QString kPortHeadphones;
    static const QString kPortBuiltInMic;
    static const QString kPortHeadsetMic;

    static AudioSession& sharedInstance();

    bool setCategory(Category category, int options = 0, QString* error = nullptr);
    Category category() const;
    int categoryOptions() const;
    static QString categoryName(Category category);
    // The loudspeaker override needs the play-and-record category.
    bool overrideOutputAudioPort(PortOverride port, QString* error = nullptr);
    PortOverride outputOverride() const;
    // Activation fails while an interruption lasts.
    bool setActive(bool active, QString* error = nullptr);
    bool isActive() const;
    bool setMode(const QString& mode, QString* error = nullptr);
    QString mode() const;
    float inputGain() const;
    bool isInputGainSettable() const;
    bool setInputGain(float gain, QString* error = nullptr);
    bool isInputAvailable() const;

    Route currentRoute() const;
    // The route as one name ("ReceiverAndMicrophone", "SpeakerAndMicrophone",
    // "HeadsetInOut", "Headphones", "Speaker"); empty when nothing can sound.
    QString routeName() const;
    // The type of the port input queues capture from; empty without one.
    QString currentInputPort() const;

    // What the device reports. An interruption that begins stops every
    // running queue and deactivates the session; a headset pulled out stops
    // the input queues that capture from its microphone.
    void raiseInterruption(InterruptionType type);
    void setHeadsetPluggedIn(bool pluggedIn);
    bool isHeadsetPluggedIn() const;
    void resetMediaServices();

private:
    AudioSession() = default;
    void postRouteChange(RouteChangeReason reason);

    mutable QMutex mutex_;
    Category category_ = Category::SoloAmbient;
    int options_ = 0;
    PortOverride override_ = PortOverride::None;
    bool active_ = false;
    bool interrupted_ = false;
    bool headset_ = false;
    QString mode_ = kModeDefault;
    float inputGain_ = 0.5f;
};

} // namespace plat
