#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <speex/speex_header.h>

#include <atomic>
#include <memory>

namespace plat {
struct Notification;
}
class EncapsulatingOperation;

// Told when a recording's file is completely written.
class EncapsulatingDelegate {
public:
    virtual ~EncapsulatingDelegate() = default;
    virtual void encapsulatingOver() = 0;
};

// What one recording is made of: the capture thread adds to it and the
// recording's operation drains it. Each recording gets its own, so an
// operation still draining never takes the next recording's frames or
// writes into its file.
struct EncapsulatingRecording {
    explicit EncapsulatingRecording(const QString& path) : fileName(path) {}

    // Ends the input (and drops the recording with `cancel`), waking the
    // operation that waits for frames.
    void endInput(bool cancel);

    const QString fileName;
    QMutex lock;            // guards tempData and pcmDatas; the flags change under it too
    QWaitCondition changed; // a frame came, or the input ended
    QByteArray tempData;
    QList<QByteArray> pcmDatas;
    std::atomic<bool> moreDataInputing{false};
    std::atomic<bool> isCanceled{false};
    std::atomic<bool> prepared{false};
};

// The writer of the feed's voice clips: 16-bit 8 kHz PCM from the recorder
// becomes a Speex-in-Ogg file while the user speaks. One writer serves one
// recorder from recording to recording.
class Encapsulator : public QObject {
public:
    static constexpr int kFrameBytes = 320; // 160 samples, 20 ms
    static const QString kEncapsulatingOverNotification;

    explicit Encapsulator(const QString& fileName, QObject* parent = nullptr);
    ~Encapsulator() override;

    // Takes the next recording's path; the file already there is removed.
    void resetWithFileName(const QString& fileName);
    // Starts the recording's operation and writes the header and comment
    // pages on the calling thread.
    void prepareForEncapsulating();
    // Capture thread: queues every whole 320-byte frame, keeps the rest.
    void inputPCMDataFromBuffer(const void* bytes, int size);
    // Capture is over; with `cancel` the recording is dropped (a cancel is
    // never undone by a later plain stop).
    void stopEncapsulating(bool cancel);
    // Observer of "EncapsulatingOver": passes the current recording's
    // completion on to the delegate (on the operation's thread).
    void encapsulatingOver(const plat::Notification& notification);

    QString mFileName() const;
    QList<QByteArray> getPCMDatas() const;
    bool moreDataInputing() const;
    bool isCanceled() const;
    const SpeexHeader& speexHeader() const { return speexHeader_; }
    int mode() const { return mode_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int nframes() const { return nframes_; }
    bool vbr() const { return vbr_; }
    // The delegate is not owned; it clears itself before it goes.
    EncapsulatingDelegate* delegete() const { return delegete_.load(); }
    void setDelegete(EncapsulatingDelegate* delegate) { delegete_.store(delegate); }

    // The vendor text of the comment page.
    static QByteArray vendorText();

private:
    void setMode(int mode, int sampleRate, int channels, int frames, bool vbr);
    std::shared_ptr<EncapsulatingRecording> recording() const;
    void startRecording(const QString& fileName);

    mutable QMutex stateLock_; // guards recording_ and encapsulationOperation_
    std::shared_ptr<EncapsulatingRecording> recording_;
    std::shared_ptr<EncapsulatingOperation> encapsulationOperation_;
    QThreadPool operationQueue_;
    std::atomic<EncapsulatingDelegate*> delegete_{nullptr};
    SpeexHeader speexHeader_{};
    int mode_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int nframes_ = 0;
    bool vbr_ = false;
};
