/*
 * Encodes one recording's queued PCM frames as Speex and appends them to its file as Ogg pages.
 * writeHeaderWithComment() lays down the two header pages and has to come before main(), which
 * then takes frames until the input ends or the recording is cancelled. Each frame becomes one
 * packet, and libogg decides when enough packets make a page. The recording is shared with the
 * thread that feeds it and its queue is guarded by its own lock. Only an uncancelled run without a
 * write failure posts the notification that it is over.
 */
#include "voice/EncapsulatingOperation.h"

#include "platform/foundation/NotificationCenter.h"
#include "voice/Encapsulator.h"
#include "voice/SpeexCodec.h"
#include "voice/VoiceLog.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstring>

namespace {

constexpr int kQuality = 4;
constexpr int kHeaderBytes = 80;

// Writes the lowest byte first whatever the machine's byte order: 80 becomes 50 00 00 00 in hex,
// and -1 becomes four ff bytes. The array must already reach at + 4.
void putLe32(QByteArray& bytes, int at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((uint32_t(value) >> (8 * i)) & 0xff);
}

} // namespace

EncapsulatingOperation::EncapsulatingOperation(Encapsulator* parent, std::shared_ptr<EncapsulatingRecording> recording)
    : mParent(parent)
    , recording_(std::move(recording))
    , serialNumber_(int(QRandomGenerator::global()->generate() % 8888))
{
    ogg_stream_init(&stream_, serialNumber_);
}

EncapsulatingOperation::~EncapsulatingOperation()
{
    ogg_stream_clear(&stream_);
}

QByteArray EncapsulatingOperation::speexHeaderPacket(const Encapsulator& writer)
{
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), "Speex   ", 8);
    // The version field is 20 bytes long, so it fills bytes 8 to 27 and the numbers start at 28.
    std::memcpy(header.data() + 8, writer.speexHeader().speex_version, SPEEX_HEADER_VERSION_LENGTH);
    putLe32(header, 28, 1);            // version id
    putLe32(header, 32, kHeaderBytes); // header size
    putLe32(header, 36, writer.sampleRate());
    putLe32(header, 40, writer.mode());
    putLe32(header, 44, 4); // bit-stream version of the mode
    putLe32(header, 48, writer.channels());
    putLe32(header, 52, -1); // bit rate: not stated
    putLe32(header, 56, kFrameSamples);
    putLe32(header, 60, writer.vbr() ? 1 : 0);
    putLe32(header, 64, writer.nframes());
    // Extra headers and both reserved words stay 0.
    return header;
}

QByteArray EncapsulatingOperation::commentPacket(const QByteArray& vendor)
{
    QByteArray comment(4, '\0');
    putLe32(comment, 0, int32_t(vendor.size()));
    comment += vendor;
    comment += QByteArray(4, '\0'); // no user comments
    return comment;
}

void EncapsulatingOperation::submit(const QByteArray& bytes, bool beginning)
{
    ogg_packet packet{};
    // libogg copies the packet's data into the stream, so nothing is written through the cast and
    // bytes may go away after the call.
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
    packet.bytes = bytes.size();
    packet.b_o_s = beginning ? 1 : 0;
    packet.e_o_s = 0;
    packet.granulepos = mGranulepos;
    packet.packetno = mPacketCount;
    ogg_stream_packetin(&stream_, &packet);
}

void EncapsulatingOperation::writeHeaderWithComment(const QByteArray& vendor)
{
    mPacketCount = 0;
    mGranulepos = 0;
    submit(speexHeaderPacket(*mParent), true);
    // Forced out so the header has a page to itself. Decapsulator accepts only a header page whose
    // body is exactly 80 bytes, and takes the next page as the comment.
    outputAPage(true, false);
    mPacketCount = 1;
    submit(commentPacket(vendor), false);
    outputAPage(true, false);
}

void EncapsulatingOperation::inputOggPacketFromSpeexData(const QByteArray& speex)
{
    // Advanced before the packet is submitted, because a granule position counts the samples up to
    // the packet's end, not its start.
    mGranulepos += kFrameSamples;
    mPacketCount += 1;
    submit(speex, false);
    checkPageSufficient();
}

void EncapsulatingOperation::checkPageSufficient()
{
    outputAPage(false, false);
}

void EncapsulatingOperation::outputAPage(bool force, bool endOfStream)
{
    // A flush hands out whatever is pending; a plain page-out waits until there is enough for a
    // page and returns 0 until then.
    const bool got =
        (force || endOfStream) ? ogg_stream_flush(&stream_, &page_) != 0 : ogg_stream_pageout(&stream_, &page_) != 0;
    if (got) {
        bufferData_.append(reinterpret_cast<const char*>(page_.header), page_.header_len);
        bufferData_.append(reinterpret_cast<const char*>(page_.body), page_.body_len);
        writeDataToFile(bufferData_);
        bufferData_.clear();
    }
    if (endOfStream)
        qCDebug(lcVoice, "speex writer: end of stream");
}

void EncapsulatingOperation::writeDataToFile(const QByteArray& bytes)
{
    // One open file for the whole recording; every page is flushed, so a
    // stopped recording is on disk up to its last page.
    if (!file_.isOpen() && !writeFailed_) {
        file_.setFileName(recording_->fileName);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
            reportWriteFailure();
    }
    if (!file_.isOpen())
        return;
    if (file_.write(bytes) != bytes.size() || !file_.flush())
        reportWriteFailure();
}

void EncapsulatingOperation::reportWriteFailure()
{
    if (!writeFailed_)
        qCWarning(lcVoice, "speex writer: cannot write %s: %s", qUtf8Printable(recording_->fileName),
                  qUtf8Printable(file_.errorString()));
    writeFailed_ = true;
}

void EncapsulatingOperation::main()
{
    EncapsulatingRecording& recording = *recording_;
    SpeexCodec codec;
    codec.open(kQuality);
    for (;;) {
        QByteArray frame;
        {
            // Sleeps until a frame comes or the input ends; what came before
            // the end still belongs to the clip.
            QMutexLocker lock(&recording.lock);
            while (!recording.isCanceled && recording.pcmDatas.isEmpty() && recording.moreDataInputing)
                recording.changed.wait(&recording.lock);
            // No frames left here means the input has ended; a cancelled recording drops the
            // frames still queued.
            if (recording.isCanceled || recording.pcmDatas.isEmpty())
                break;
            frame = recording.pcmDatas.takeFirst();
        }
        int16_t samples[kFrameSamples] = {};
        // Longer frames are cut and an odd last byte is dropped: 7 bytes give 3 samples, and the
        // rest of the array stays 0.
        const int count = int(std::min<qsizetype>(frame.size() / 2, kFrameSamples));
        std::memcpy(samples, frame.constData(), size_t(count) * 2);
        inputOggPacketFromSpeexData(codec.encode(samples, count));
    }
    codec.close();
    if (recording.isCanceled) {
        file_.close();
        qCInfo(lcVoice, "speex writer: recording cancelled");
        return;
    }
    // Writes the last, partly filled page. It comes before the failure check because this write
    // can fail too.
    outputAPage(true, true);
    file_.close();
    if (writeFailed_) {
        // A file that did not reach the disk is not reported as complete.
        qCWarning(lcVoice, "speex writer: %s is incomplete; not reported", qUtf8Printable(recording.fileName));
        return;
    }
    post();
}

void EncapsulatingOperation::post()
{
    plat::NotificationCenter::defaultCenter().postNotificationName(Encapsulator::kEncapsulatingOverNotification,
                                                                   QVariant::fromValue(this));
}
