// The machine's sound devices, through Qt Multimedia: the audio device
// plugin. A queue captures from the default input and plays to the default
// output; without such a device the queue cannot be made, which is said once
// in the log. The plugin links Qt alone (a second copy of the platform
// library here would have singletons of its own), so only what the headers
// define inline is used from it.
#include "platform/audiodevice/AudioDevicePlugin.h"

#include "platform/audio/AudioQueue.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <mutex>

namespace plat {

namespace {

// The platform's category, so the devices' lines read like the queues'.
Q_LOGGING_CATEGORY(lcPlatform, "platform")

QAudioFormat qtFormat(const AudioStreamDescription& format)
{
    // Only the rate and the channel count come from the description; samples are 16-bit integers
    // in both directions.
    QAudioFormat f;
    f.setSampleRate(int(format.sampleRate));
    f.setChannelCount(int(format.channelsPerFrame));
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// Records from one device into the client. The Qt source exists only between a successful start()
// and stop(), so an empty source_ means not running.
class DeviceCapture : public AudioCaptureDevice {
public:
    DeviceCapture(const QAudioDevice& device, const AudioStreamDescription& format)
        : device_(device)
        , format_(qtFormat(format))
    {
    }

    // The handlers are connected only once the source runs, so a failure here is told by the
    // return value alone and a later one through deviceFailed(). Both handlers keep the bare
    // client pointer, so the client must live until stop().
    int start(AudioQueueClient* client) override
    {
        source_ = std::make_unique<QAudioSource>(device_, format_);
        QIODevice* io = source_->start();
        if (!io || source_->error() != QAudio::NoError) {
            qCWarning(lcPlatform, "audio input: %s does not start (error %d)", qUtf8Printable(device_.description()),
                      int(source_->error()));
            source_.reset();
            return kAudioQueueDeviceFailed;
        }
        // The source owns io. With the source as context object, the handler runs on the source's
        // thread and is gone once stop() deletes the source.
        QObject::connect(io, &QIODevice::readyRead, source_.get(), [client, io] {
            const QByteArray bytes = io->readAll();
            if (!bytes.isEmpty())
                client->captured(bytes.constData(), bytes.size());
        });
        QObject::connect(source_.get(), &QAudioSource::stateChanged, source_.get(), [this, client](QAudio::State s) {
            if (s == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError)
                client->deviceFailed(QStringLiteral("input error %1").arg(int(source_->error())));
        });
        return kAudioQueueNoError;
    }

    void stop() override
    {
        if (!source_)
            return;
        // source_ is emptied first, so a state handler that still runs finds nothing to report;
        // disconnect() then keeps the StoppedState that stop() causes from reaching the client.
        QAudioSource* source = source_.release();
        source->disconnect();
        source->stop();
        delete source;
    }

private:
    const QAudioDevice device_;
    const QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
};

// What the sink pulls from: the queue's enqueued sound.
class QueueReader : public QIODevice {
public:
    explicit QueueReader(AudioQueueClient* client) : client_(client) {}
    bool isSequential() const override { return true; }

protected:
    // The count from pull() goes back to Qt unchanged, so it has to follow QIODevice: at most max
    // bytes, 0 for none at the moment, -1 for no more.
    qint64 readData(char* data, qint64 max) override { return client_->pull(data, max); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioQueueClient* client_;
};

// Plays what the client has enqueued: sink_ pulls through reader_, which forwards each read to the
// client. drained_ holds the callback of a drain() that still waits for the sink to run empty.
class DevicePlayback : public AudioPlaybackDevice {
public:
    DevicePlayback(const QAudioDevice& device, const AudioStreamDescription& format)
        : device_(device)
        , format_(qtFormat(format))
    {
    }

    int start(AudioQueueClient* client) override
    {
        reader_ = std::make_unique<QueueReader>(client);
        reader_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device_, format_);
        // Given a device, the sink reads from it by itself, so the reader must be open by now and
        // must outlive the sink.
        sink_->start(reader_.get());
        if (sink_->error() != QAudio::NoError) {
            qCWarning(lcPlatform, "audio output: %s does not start (error %d)", qUtf8Printable(device_.description()),
                      int(sink_->error()));
            // The sink goes first because it still points at the reader; stop() keeps the same
            // order.
            sink_.reset();
            reader_.reset();
            return kAudioQueueDeviceFailed;
        }
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(), [this, client](QAudio::State s) {
            // An underrun only means that no sound was there in time, so it is not passed on as a
            // device failure.
            if (s == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError
                && sink_->error() != QAudio::UnderrunError)
                client->deviceFailed(QStringLiteral("output error %1").arg(int(sink_->error())));
            if (s == QAudio::IdleState && drained_) {
                // The field is cleared before the call, so that a callback which calls stop() or
                // drain() finds no stale one. Idling without a waiting drain() is just a pause in
                // the sound.
                auto done = std::move(drained_);
                drained_ = nullptr;
                done();
            }
        });
        return kAudioQueueNoError;
    }

    void stop() override
    {
        // A drain() that still waits is dropped; its callback is not called.
        drained_ = nullptr;
        if (sink_) {
            QAudioSink* sink = sink_.release();
            sink->disconnect();
            sink->stop();
            delete sink;
        }
        reader_.reset();
    }

    // Calls done before returning when there is no sink or it already idles; otherwise the state
    // handler set up in start() calls it. Only one callback is kept, so a later drain() replaces a
    // waiting one.
    void drain(std::function<void()> done) override
    {
        // The sink has taken everything; what it holds is heard once it idles.
        if (!sink_ || sink_->state() == QAudio::IdleState) {
            done();
            return;
        }
        drained_ = std::move(done);
    }

private:
    const QAudioDevice device_;
    const QAudioFormat format_;
    // Declared before sink_, so that the sink is destroyed first even when stop() was not called.
    std::unique_ptr<QueueReader> reader_;
    std::unique_ptr<QAudioSink> sink_;
    std::function<void()> drained_;
};

// Holds no state of its own: each question and each open asks Qt for the devices present at that
// moment, so one plugged in later is found by the next open.
class DeviceAudioBackend : public AudioBackend {
public:
    QString name() const override { return QStringLiteral("device"); }
    bool hasInput() const override { return !QMediaDevices::audioInputs().isEmpty(); }
    bool hasOutput() const override { return !QMediaDevices::audioOutputs().isEmpty(); }

    // status is written on both paths and must not be null. Success means only that a default
    // input exists: the device is not started here, and its start() can still fail.
    std::unique_ptr<AudioCaptureDevice> openCapture(const AudioStreamDescription& format, int* status) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            // A static flag, so the warning comes once in the process however many backends or
            // queues are made. openPlayback has its own, so a missing output is still told after a
            // missing input.
            static std::once_flag said;
            std::call_once(said, [] {
                qCWarning(lcPlatform, "audio: this machine has no sound input device; nothing can be recorded");
            });
            *status = kAudioQueueNoDevice;
            return nullptr;
        }
        *status = kAudioQueueNoError;
        return std::make_unique<DeviceCapture>(device, format);
    }

    std::unique_ptr<AudioPlaybackDevice> openPlayback(const AudioStreamDescription& format, int* status) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            static std::once_flag said;
            std::call_once(said, [] {
                qCWarning(lcPlatform, "audio: this machine has no sound output device; nothing can be played");
            });
            *status = kAudioQueueNoDevice;
            return nullptr;
        }
        *status = kAudioQueueNoError;
        return std::make_unique<DevicePlayback>(device, format);
    }
};

} // namespace

} // namespace plat

std::shared_ptr<plat::AudioBackend> AudioDevicePlugin::makeBackend()
{
    return std::make_shared<plat::DeviceAudioBackend>();
}
