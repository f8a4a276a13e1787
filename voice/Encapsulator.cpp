/*
 * Cuts incoming PCM into fixed frames and hands them to a background operation that writes a
 * Speex-in-Ogg file. The frames and flags of each recording live in an EncapsulatingRecording
 * shared by this writer and its operation, so an old recording can finish its file while the next
 * one is set up. The order for a recording is path, prepareForEncapsulating, input,
 * stopEncapsulating; PCM that comes before the prepare is dropped. The operation's closing notice
 * comes back through the notification center and is matched against the current operation before
 * the delegate hears of it.
 */
#include "voice/Encapsulator.h"

#include "platform/foundation/NotificationCenter.h"
#include "voice/EncapsulatingOperation.h"
#include "voice/VoiceLog.h"

#include <QFile>

#include <speex/speex.h>

#include <cstring>

const QString Encapsulator::kEncapsulatingOverNotification = QStringLiteral("EncapsulatingOver");

Encapsulator::Encapsulator(const QString& fileName, QObject* parent) : QObject(parent)
{
    // Comes first so that recording() has an object to return; the other methods use its result
    // without a null test.
    startRecording(fileName);
    plat::NotificationCenter::defaultCenter().addObserver(
        this, kEncapsulatingOverNotification,
        [this](const plat::Notification& notification) { encapsulatingOver(notification); });
    // Must precede speex_init_header, which reads sampleRate_ and channels_; both are still 0
    // until this call.
    setMode(0, 8000, 1, 1, true);
    speex_init_header(&speexHeader_, sampleRate_, channels_, &speex_nb_mode);
}

void EncapsulatingRecording::endInput(bool cancel)
{
    QMutexLocker guard(&lock);
    // The flags change with the lock held, so a thread that tests them under the same lock before
    // it waits cannot miss the wake.
    moreDataInputing = false;
    // Cancel can be set here but not cleared: endInput(true) followed by endInput(false) stays
    // cancelled.
    if (cancel)
        isCanceled = true;
    changed.wakeAll();
}

Encapsulator::~Encapsulator()
{
    // No notice may reach this writer once its members start going.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    // Wakes an operation still waiting for frames; without this waitForDone could block for good.
    recording()->endInput(false);
    operationQueue_.waitForDone();
}

void Encapsulator::setMode(int mode, int sampleRate, int channels, int frames, bool vbr)
{
    mode_ = mode;
    sampleRate_ = sampleRate;
    channels_ = channels;
    nframes_ = frames;
    vbr_ = vbr;
}

QByteArray Encapsulator::vendorText()
{
    return QByteArrayLiteral("Encoded with:test by vzapp ");
}

std::shared_ptr<EncapsulatingRecording> Encapsulator::recording() const
{
    QMutexLocker lock(&stateLock_);
    return recording_;
}

void Encapsulator::startRecording(const QString& fileName)
{
    // Pages are appended to the file, so old content at this path would end up in front of the new
    // stream.
    if (QFile::exists(fileName))
        QFile::remove(fileName);
    auto next = std::make_shared<EncapsulatingRecording>(fileName);
    std::shared_ptr<EncapsulatingRecording> previous;
    {
        QMutexLocker lock(&stateLock_);
        // The swap is made under stateLock_, so the capture thread gets either the old recording
        // or the new one. The old one's input ends after the lock is released, so the two locks
        // are not nested.
        previous = std::exchange(recording_, next);
    }
    // Nothing reaches the earlier recording any more: its operation drains
    // what it holds and finishes its own file.
    if (previous)
        previous->endInput(false);
}

void Encapsulator::resetWithFileName(const QString& fileName)
{
    // Drops operations that are queued but not yet started; one already running keeps its own
    // recording and goes on.
    operationQueue_.clear();
    {
        // The earlier recording's completion is no longer reported.
        QMutexLocker lock(&stateLock_);
        encapsulationOperation_.reset();
    }
    startRecording(fileName);
}

void Encapsulator::prepareForEncapsulating()
{
    const std::shared_ptr<EncapsulatingRecording> current = recording();
    // Test and mark are one step, so a second call for the same recording starts no second
    // operation on its file.
    if (current->prepared.exchange(true)) {
        qCWarning(lcVoice, "speex writer: %s is already being written", qUtf8Printable(current->fileName));
        return;
    }
    // Input is accepted from here on; frames that come while the header pages are being written
    // wait in pcmDatas.
    current->moreDataInputing = true;
    current->isCanceled = false;
    auto operation = std::make_shared<EncapsulatingOperation>(this, current);
    {
        QMutexLocker lock(&stateLock_);
        encapsulationOperation_ = operation;
    }
    // The header pages are on disk before the loop can write an audio page.
    operation->writeHeaderWithComment(vendorText());
    // The lambda's own reference keeps the operation alive even when resetWithFileName drops
    // encapsulationOperation_ during the run.
    operationQueue_.start([operation] { operation->main(); });
}

void Encapsulator::inputPCMDataFromBuffer(const void* bytes, int size)
{
    const std::shared_ptr<EncapsulatingRecording> current = recording();
    if (!current->moreDataInputing || !bytes || size <= 0)
        return;
    QMutexLocker lock(&current->lock);
    current->tempData.append(static_cast<const char*>(bytes), size);
    // Rounds down to whole frames: 100 bytes kept from before plus 700 new make 800, and 800 / 320
    // * 320 = 640. Two frames are queued and 160 bytes wait for the next call.
    const qsizetype whole = current->tempData.size() / kFrameBytes * kFrameBytes;
    for (qsizetype at = 0; at < whole; at += kFrameBytes)
        current->pcmDatas.append(current->tempData.mid(at, kFrameBytes));
    current->tempData.remove(0, whole);
    if (whole > 0)
        current->changed.wakeAll();
}

void Encapsulator::stopEncapsulating(bool cancel)
{
    recording()->endInput(cancel);
}

void Encapsulator::encapsulatingOver(const plat::Notification& notification)
{
    {
        // Only the current recording of this writer is reported: another
        // writer's, or an earlier recording still finishing, is not ours to tell.
        QMutexLocker lock(&stateLock_);
        // Between a reset and the next prepare there is no current operation, so a late notice
        // from the earlier one ends here.
        if (!encapsulationOperation_
            || notification.object.value<EncapsulatingOperation*>() != encapsulationOperation_.get())
            return;
    }
    qCInfo(lcVoice, "speex writer: encapsulating over");
    // Called with stateLock_ released, so the delegate may call back into this writer without
    // blocking on a lock its own thread holds.
    if (EncapsulatingDelegate* delegate = delegete_.load())
        delegate->encapsulatingOver();
}

QString Encapsulator::mFileName() const
{
    return recording()->fileName;
}

QList<QByteArray> Encapsulator::getPCMDatas() const
{
    const std::shared_ptr<EncapsulatingRecording> current = recording();
    QMutexLocker lock(&current->lock);
    return current->pcmDatas;
}

bool Encapsulator::moreDataInputing() const
{
    return recording()->moreDataInputing;
}

bool Encapsulator::isCanceled() const
{
    return recording()->isCanceled;
}
