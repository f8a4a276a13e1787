/*
 * An audio backend whose microphone is a file and whose loudspeaker is a memory buffer, with an
 * optional file beside it. makeFileAudioBackend puts the options into state shared by the whole
 * process; openCapture and openPlayback read them there and build a device. Once started, a device
 * is driven by its FilePacer on the event loop of the starting thread and moves bytes to or from
 * its AudioQueueClient. It notes its progress in the shared state, where the static FileAudio
 * functions read it. The state's mutex is not held during calls to the client.
 */
#include "platform/audio/FileAudio.h"

#include "platform/audio/AudioBackends.h"
#include "platform/audio/AudioQueue.h"
#include "platform/foundation/FoundationLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

namespace {

constexpr int kTickMs = 10;
// Bytes asked for in one pull of the unpaced loudspeaker; a multiple of 4, so it holds whole
// frames in mono and stereo.
constexpr qint64 kFastChunk = 16384;

// One set for the process, not one per device: the microphone fields tell of whichever capture
// wrote them last.
struct FileAudioState {
    QMutex mutex;
    FileAudio::Options options;
    QByteArray output;
    qint64 microphoneBytes = 0;
    bool microphoneFinished = false;
    bool microphoneOpen = false;
};

FileAudioState& state()
{
    static FileAudioState s;
    return s;
}

quint32 le32(const char* at)
{
    const auto* u = reinterpret_cast<const unsigned char*>(at);
    // The top byte is widened to quint32 first, since shifting a promoted int by 24 could reach
    // its sign bit. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
    return u[0] | u[1] << 8 | u[2] << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* at)
{
    const auto* u = reinterpret_cast<const unsigned char*>(at);
    return quint16(u[0] | u[1] << 8);
}

void putLe32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

void putLe16(char* at, quint16 value)
{
    at[0] = char(value & 0xff);
    at[1] = char(value >> 8);
}

struct WavAudio {
    int rate = 0;
    int channels = 0;
    QByteArray samples;
};

// A 16-bit PCM WAV file's samples; false when the bytes are no such file.
bool readWav(const QByteArray& file, WavAudio* wav, QString* why)
{
    // The RIFF size at offset 4 is not looked at, so a streamed file with a placeholder there
    // still passes.
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        *why = QStringLiteral("not a WAV file");
        return false;
    }
    qsizetype at = 12;
    bool haveFormat = false;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        // Kept in 64 bits, so a size of 0xffffffff stays positive and adding it to an offset does
        // not wrap.
        const qint64 size = le32(file.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= file.size()) {
            const quint16 tag = le16(file.constData() + body);
            wav->channels = le16(file.constData() + body + 2);
            wav->rate = int(le32(file.constData() + body + 4));
            const quint16 bits = le16(file.constData() + body + 14);
            // Tag 1 is plain PCM and 0xfffe the extensible form, whose subformat is not read. At
            // least one channel is required because later code divides by the channel count.
            if ((tag != 1 && tag != 0xfffe) || bits != 16 || wav->channels < 1 || wav->channels > 8 || wav->rate < 1000
                || wav->rate > 192000) {
                *why = QStringLiteral("only 16-bit PCM WAV files can be a microphone");
                return false;
            }
            haveFormat = true;
        } else if (id == "data") {
            // The format has to come first, as the frame size below depends on its channel count.
            if (!haveFormat) {
                *why = QStringLiteral("the WAV file has no format before its data");
                return false;
            }
            // Streamed files carry a placeholder size: take what is there.
            const qint64 length = std::min<qint64>(size, file.size() - body);
            const int frameBytes = 2 * wav->channels;
            // Cuts a partial last frame: 1003 bytes of stereo become 1003 / 4 * 4 = 1000.
            wav->samples = file.mid(body, length / frameBytes * frameBytes);
            return true;
        }
        // RIFF chunks are padded to an even length, so a body of 5 bytes takes up 6. Without the
        // padding byte the next id would be read one byte off.
        at = body + size + (size & 1);
    }
    *why = QStringLiteral("the WAV file has no data");
    return false;
}

// Converts 16-bit PCM to the stream's rate and channels (channels mixed
// down or copied, the rate changed by linear interpolation).
QByteArray convert(const WavAudio& wav, const AudioStreamDescription& format)
{
    const auto* in = reinterpret_cast<const qint16*>(wav.samples.constData());
    const qint64 inFrames = wav.samples.size() / (2 * wav.channels);
    // All channels are averaged into one first, so a stereo file that needs another rate comes out
    // with the same sound in both channels.
    std::vector<double> mono(size_t(inFrames), 0.0);
    for (qint64 i = 0; i < inFrames; ++i) {
        double sum = 0;
        for (int c = 0; c < wav.channels; ++c)
            sum += in[i * wav.channels + c];
        mono[size_t(i)] = sum / wav.channels;
    }
    const double ratio = double(wav.rate) / format.sampleRate;
    // ratio is input frames per output frame, and the last output frame must not lie past the last
    // input frame. 100 frames from 8000 to 16000 Hz have ratio 0.5 and give floor(99 / 0.5) + 1 =
    // 199 frames, the last at 198 * 0.5 = 99. Empty input has its own case because inFrames - 1
    // would be negative.
    const qint64 outFrames = inFrames == 0 ? 0 : qint64(std::floor(double(inFrames - 1) / ratio)) + 1;
    const int channels = int(format.channelsPerFrame);
    QByteArray out(outFrames * channels * 2, '\0');
    auto* samples = reinterpret_cast<qint16*>(out.data());
    for (qint64 i = 0; i < outFrames; ++i) {
        const double at = double(i) * ratio;
        const qint64 k = qint64(at);
        const double f = at - double(k);
        // The last input frame has no successor and stands in for it. With ratio 0.5, output frame
        // 3 lies at 1.5, halfway between input frames 1 and 2.
        const double next = k + 1 < inFrames ? mono[size_t(k + 1)] : mono[size_t(k)];
        const double value = std::clamp(mono[size_t(k)] * (1 - f) + next * f, -32768.0, 32767.0);
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = qint16(std::lround(value));
    }
    return out;
}

// The microphone file as PCM of `format`; empty with `why` when it cannot serve.
QByteArray loadMicrophone(const QString& path, const AudioStreamDescription& format, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("RIFF")) {
        WavAudio wav;
        if (!readWav(bytes, &wav, why))
            return {};
        // A WAV that already matches is passed on untouched, which also keeps its stereo channels
        // apart.
        if (wav.rate == int(format.sampleRate) && wav.channels == int(format.channelsPerFrame))
            return wav.samples;
        return convert(wav, format);
    }
    // A file without a RIFF start is taken as raw samples already in the stream's format; only a
    // partial last frame is dropped.
    return bytes.left(bytes.size() / format.bytesPerFrame * format.bytesPerFrame);
}

// What paces a file device: in real time, a tick every kTickMs against a
// clock started with the device; otherwise a pump as soon as the event loop is
// free, and again whenever the queue has more. Nothing runs after stop().
class FilePacer {
public:
    FilePacer(bool realTime, std::function<void()> tick, std::function<void()> pump)
        : realTime_(realTime)
        , tick_(std::move(tick))
        , pump_(std::move(pump))
    {
    }

    void start()
    {
        // The context owns the timer and is the receiver of every callback. It is made here, not
        // in the constructor, so that it belongs to the thread that calls start(), whose event
        // loop must run for anything to move.
        context_ = std::make_unique<QObject>();
        if (realTime_) {
            clock_.start();
            auto* timer = new QTimer(context_.get());
            QObject::connect(timer, &QTimer::timeout, context_.get(), [this] { tick_(); });
            timer->start(kTickMs);
        } else {
            schedulePump();
        }
    }

    // Deleting the context deletes the timer and drops single shots still waiting. As with any
    // QObject, this belongs on the thread that made it.
    void stop() { context_.reset(); }

    // The queue has more to move.
    void more()
    {
        // In real time the next tick looks at the queue anyway, so nothing needs scheduling.
        if (!realTime_)
            schedulePump();
    }

    QElapsedTimer& clock() { return clock_; }

private:
    void schedulePump()
    {
        // Goes through the event loop instead of calling pump_ directly, so a buffer enqueued from
        // inside a queue callback does not re-enter the pump. Requests before start() or after
        // stop() are ignored.
        if (context_)
            QTimer::singleShot(0, context_.get(), [this] { pump_(); });
    }

    const bool realTime_;
    const std::function<void()> tick_;
    const std::function<void()> pump_;
    std::unique_ptr<QObject> context_;
    QElapsedTimer clock_;
};

// --- the microphone ----------------------------------------------------------

class FileCapture : public AudioCaptureDevice {
public:
    FileCapture(QByteArray pcm, const AudioStreamDescription& format, bool realTime)
        : pcm_(std::move(pcm))
        , bytesPerSecond_(format.bytesPerSecond())
        , frameBytes_(format.bytesPerFrame)
        , pacer_(
              realTime, [this] { tick(); }, [this] { pump(); })
    {
    }

    int start(AudioQueueClient* client) override
    {
        client_ = client;
        {
            QMutexLocker lock(&state().mutex);
            state().microphoneBytes = 0;
            state().microphoneFinished = false;
            state().microphoneOpen = true;
        }
        pacer_.start();
        return kAudioQueueNoError;
    }

    void stop() override
    {
        pacer_.stop();
        client_ = nullptr;
        QMutexLocker lock(&state().mutex);
        state().microphoneOpen = false;
    }

    void bufferEnqueued() override { pacer_.more(); }

private:
    void pump()
    {
        if (!client_)
            return;
        // One delivery per pump, limited to the room the queue reports; the next one follows when
        // bufferEnqueued asks for it.
        const qint64 room = client_->captureRoom();
        deliver(room);
    }

    void tick()
    {
        if (!client_)
            return;
        // The total due since start, cut to whole frames: 44100 Hz mono is 88200 bytes a second,
        // so after 15 ms it is 1323, cut to 1322. Counting from the start rather than per tick
        // lets a late tick catch up and keeps rounding from adding up. The queue's room is not
        // asked here.
        const qint64 due = pacer_.clock().elapsed() * bytesPerSecond_ / 1000 / frameBytes_ * frameBytes_;
        deliver(due - offset_);
    }

    void deliver(qint64 wanted)
    {
        // A negative request becomes 0, and the upper bound stops at the end of the samples.
        const qint64 n = std::clamp<qint64>(wanted, 0, pcm_.size() - offset_);
        if (n > 0) {
            client_->captured(pcm_.constData() + offset_, n);
            offset_ += n;
        }
        const bool finished = offset_ >= pcm_.size();
        {
            QMutexLocker lock(&state().mutex);
            // Published before captureEnded, so a client that checks microphoneFinished in that
            // call finds it true. An empty file finishes at the first delivery without any
            // captured call.
            state().microphoneBytes = offset_;
            state().microphoneFinished = finished;
        }
        // Ticks and pumps can go on after the last byte; ended_ makes the client hear of the end
        // only once.
        if (finished && !ended_) {
            ended_ = true;
            client_->captureEnded();
        }
    }

    const QByteArray pcm_;
    const qint64 bytesPerSecond_;
    const qint64 frameBytes_;
    FilePacer pacer_;
    AudioQueueClient* client_ = nullptr;
    qint64 offset_ = 0;
    bool ended_ = false;
};

// --- the loudspeaker ---------------------------------------------------------

class FilePlayback : public AudioPlaybackDevice {
public:
    FilePlayback(const AudioStreamDescription& format, const QString& path, bool realTime)
        : format_(format)
        , path_(path)
        , pacer_(
              realTime, [this] { tick(); }, [this] { pump(); })
    {
    }

    int start(AudioQueueClient* client) override
    {
        client_ = client;
        // The file is opened before the pacer starts, so a failure returns with nothing scheduled.
        // An empty path means the sound is kept in memory only.
        if (!path_.isEmpty() && !openFile())
            return kAudioQueueDeviceFailed;
        pacer_.start();
        return kAudioQueueNoError;
    }

    void stop() override
    {
        // Pacing ends first, so no scheduled callback runs against a cleared client or a closed
        // file.
        pacer_.stop();
        client_ = nullptr;
        file_.close();
    }

    void dataEnqueued() override { pacer_.more(); }

private:
    bool openFile()
    {
        file_.setFileName(path_);
        wav_ = path_.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
        // A WAV starts over because its header has to be at offset 0; any other name gets raw
        // samples added after what the file already holds.
        const QIODevice::OpenMode mode =
            wav_ ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::Append;
        if (!file_.open(mode)) {
            qCWarning(lcPlatform, "file audio: cannot write %s: %s", qUtf8Printable(path_),
                      qUtf8Printable(file_.errorString()));
            return false;
        }
        if (wav_) {
            // The sizes at offsets 4 and 40 stay zero here and are filled in by write(). For 16000
            // Hz mono the other fields are a byte rate of 32000, a frame size of 2 and 16 bits.
            QByteArray header(44, '\0');
            std::memcpy(header.data(), "RIFF", 4);
            std::memcpy(header.data() + 8, "WAVEfmt ", 8);
            putLe32(header.data() + 16, 16);
            putLe16(header.data() + 20, 1);
            putLe16(header.data() + 22, quint16(format_.channelsPerFrame));
            putLe32(header.data() + 24, quint32(format_.sampleRate));
            putLe32(header.data() + 28, quint32(format_.bytesPerSecond()));
            putLe16(header.data() + 32, quint16(format_.bytesPerFrame));
            putLe16(header.data() + 34, 16);
            std::memcpy(header.data() + 36, "data", 4);
            file_.write(header);
        }
        return true;
    }

    void pump()
    {
        QByteArray chunk(kFastChunk, '\0');
        // Drains the queue until a pull brings nothing. client_ is tested on each turn, so a
        // stop() made during a pull ends the loop.
        while (client_) {
            const qint64 got = client_->pull(chunk.data(), chunk.size());
            if (got <= 0)
                break;
            write(chunk.constData(), got);
        }
    }

    void tick()
    {
        if (!client_)
            return;
        const qint64 elapsed = pacer_.clock().restart();
        // budget_ is the number of bytes the elapsed time allows. At 88200 bytes a second, 15 ms
        // add 1323: 1322 are pulled as whole frames and the odd byte stays for the next tick.
        budget_ += elapsed * format_.bytesPerSecond() / 1000;
        const qint64 want = budget_ / format_.bytesPerFrame * format_.bytesPerFrame;
        if (want <= 0)
            return;
        QByteArray chunk(want, '\0');
        const qint64 got = client_->pull(chunk.data(), want);
        if (got > 0)
            write(chunk.constData(), got);
        // Silence is not saved up: after an underrun sound resumes at its pace.
        budget_ = got < want ? 0 : budget_ - got;
    }

    void write(const char* data, qint64 bytes)
    {
        {
            QMutexLocker lock(&state().mutex);
            // The memory copy is kept with or without a file, and grows until clearOutput or a new
            // backend empties it.
            state().output.append(data, bytes);
        }
        if (!file_.isOpen())
            return;
        file_.write(data, bytes);
        written_ += bytes;
        if (wav_) {
            // Both sizes are rewritten after each block, so the file is a readable WAV even if
            // stop() never comes. After 1000 bytes of sound the RIFF size is 36 + 1000 = 1036, the
            // 44-byte header less its first 8, and the data size is 1000. The position then
            // returns to the end for the next block.
            const qint64 end = file_.pos();
            char sizes[4];
            putLe32(sizes, quint32(36 + written_));
            file_.seek(4);
            file_.write(sizes, 4);
            putLe32(sizes, quint32(written_));
            file_.seek(40);
            file_.write(sizes, 4);
            file_.seek(end);
        }
        // Hands Qt's buffer to the system, so another reader of the file sees the sound up to now.
        file_.flush();
    }

    const AudioStreamDescription format_;
    const QString path_;
    FilePacer pacer_;
    AudioQueueClient* client_ = nullptr;
    qint64 budget_ = 0;
    QFile file_;
    bool wav_ = false;
    qint64 written_ = 0;
};

class FileAudioBackend : public AudioBackend {
public:
    QString name() const override { return QStringLiteral("file"); }

    bool hasInput() const override { return !FileAudio::options().microphone.isEmpty(); }
    bool hasOutput() const override { return true; }

    std::unique_ptr<AudioCaptureDevice> openCapture(const AudioStreamDescription& format, int* status) override
    {
        // One copy of the options serves the whole call, so the path tested is the path loaded
        // even if setMicrophone runs meanwhile.
        const FileAudio::Options options = FileAudio::options();
        if (options.microphone.isEmpty()) {
            *status = kAudioQueueNoDevice;
            qCWarning(lcPlatform, "file audio: no microphone file; nothing can be recorded");
            return nullptr;
        }
        QString why;
        QByteArray pcm = loadMicrophone(options.microphone, format, &why);
        // Failure is told by the reason, not by empty samples: a readable file without sound still
        // opens and ends at once.
        if (!why.isEmpty()) {
            *status = kAudioQueueNoDevice;
            qCWarning(lcPlatform, "file audio: the microphone file cannot be used: %s", qUtf8Printable(why));
            return nullptr;
        }
        *status = kAudioQueueNoError;
        return std::make_unique<FileCapture>(std::move(pcm), format, options.realTime);
    }

    std::unique_ptr<AudioPlaybackDevice> openPlayback(const AudioStreamDescription& format, int* status) override
    {
        const FileAudio::Options options = FileAudio::options();
        *status = kAudioQueueNoError;
        // The output file is not touched yet; a path that cannot be written shows up as a failure
        // of start().
        return std::make_unique<FilePlayback>(format, options.output, options.realTime);
    }
};

} // namespace

std::shared_ptr<AudioBackend> makeFileAudioBackend(const FileAudio::Options& options)
{
    {
        // A new backend has played nothing and read no microphone yet.
        QMutexLocker lock(&state().mutex);
        // microphoneOpen is left alone, as a capture from the former backend may still be running
        // and clears it in its own stop().
        state().options = options;
        state().output.clear();
        state().microphoneBytes = 0;
        state().microphoneFinished = false;
    }
    return std::make_shared<FileAudioBackend>();
}

void FileAudio::use(const Options& options)
{
    AudioBackend::setCurrent(makeFileAudioBackend(options));
}

FileAudio::Options FileAudio::options()
{
    QMutexLocker lock(&state().mutex);
    return state().options;
}

// Counts from the next openCapture on; a capture already opened keeps the samples it loaded.
void FileAudio::setMicrophone(const QString& path)
{
    QMutexLocker lock(&state().mutex);
    state().options.microphone = path;
}

// The result is a copy taken under the lock, so sound played later does not change it.
QByteArray FileAudio::output()
{
    QMutexLocker lock(&state().mutex);
    return state().output;
}

void FileAudio::clearOutput()
{
    QMutexLocker lock(&state().mutex);
    state().output.clear();
}

// Counts bytes in the stream's format, after any conversion, so the number can differ from the
// size of the file.
qint64 FileAudio::microphoneBytesRead()
{
    QMutexLocker lock(&state().mutex);
    return state().microphoneBytes;
}

// Stays true after the capture stops, until another capture starts or delivers, or a new backend
// is made.
bool FileAudio::microphoneFinished()
{
    QMutexLocker lock(&state().mutex);
    return state().microphoneFinished;
}

// True from a capture's start() to its stop(); openCapture alone does not set it.
bool FileAudio::microphoneOpen()
{
    QMutexLocker lock(&state().mutex);
    return state().microphoneOpen;
}

} // namespace plat
