#pragma once

#include <QByteArray>
#include <QFile>
#include <QMetaType>

#include <ogg/ogg.h>

#include <cstdint>
#include <memory>

class Encapsulator;
struct EncapsulatingRecording;

// The background work of one recording: waits for its queued frames,
// encodes them into Speex packets and appends the Ogg pages to its file
// (kept open for the recording), then posts
// "EncapsulatingOver" (with itself as the object) unless it was cancelled.
class EncapsulatingOperation {
public:
    static constexpr int kFrameSamples = 160;

    EncapsulatingOperation(Encapsulator* parent, std::shared_ptr<EncapsulatingRecording> recording);
    ~EncapsulatingOperation();
    EncapsulatingOperation(const EncapsulatingOperation&) = delete;
    EncapsulatingOperation& operator=(const EncapsulatingOperation&) = delete;

    // The encoding loop; runs on the writer's operation queue.
    void main();
    // Writes the header page and the comment page.
    void writeHeaderWithComment(const QByteArray& vendor);
    // Adds one audio packet and writes a page when one is full.
    void inputOggPacketFromSpeexData(const QByteArray& speex);
    void checkPageSufficient();
    // With `force` or `endOfStream`, flushes pending packets into a page;
    // otherwise writes a page only when libogg has a full one.
    void outputAPage(bool force, bool endOfStream);
    // Appends bytes to the recording's file.
    void writeDataToFile(const QByteArray& bytes);

    int serialNumber() const { return serialNumber_; }
    int64_t packetCount() const { return mPacketCount; }
    int64_t granulepos() const { return mGranulepos; }

    // The 80-byte stream header for the writer's settings.
    static QByteArray speexHeaderPacket(const Encapsulator& writer);
    // The comment packet: the vendor text and no user comments.
    static QByteArray commentPacket(const QByteArray& vendor);

private:
    void submit(const QByteArray& bytes, bool beginning);
    void post();
    void reportWriteFailure();

    // The writer outlives its operations: it waits for them when it goes.
    Encapsulator* mParent;
    std::shared_ptr<EncapsulatingRecording> recording_;
    ogg_stream_state stream_{};
    ogg_page page_{};
    int serialNumber_ = 0;
    int64_t mPacketCount = 0;
    int64_t mGranulepos = 0;
    QByteArray bufferData_;
    // Written by the thread that writes the header pages, then by the
    // operation's thread; never by both at once.
    QFile file_;
    bool writeFailed_ = false;
};

Q_DECLARE_METATYPE(EncapsulatingOperation*)
