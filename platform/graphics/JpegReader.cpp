#include "platform/graphics/JpegReader.h"

#include "platform/graphics/BandAverager.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/DecodeMeter.h"
#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/JpegScanWalk.h"
#include "platform/graphics/MappedImage.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace plat {

namespace {

using Failure = JpegReader::Failure;

// The library's rows asked for at once: each call passes through its
// controllers, and its colour conversion writes into them directly.
constexpr int kRowsAtOnce = 16;

// A bound of our own passed: the decode stops as on the library's error.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Failure failure;
    int warnings;
};

[[noreturn]] void stop(j_common_ptr cinfo, Failure failure, const char* message)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->failure = failure;
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo)
{
    const int code = cinfo->err->msg_code;
    // What the memory manager refuses, or a size past the library's.
    const bool tooLarge = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY || code == JERR_IMAGE_TOO_BIG
                          || code == JERR_WIDTH_OVERFLOW;
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    stop(cinfo, tooLarge ? Failure::TooLarge : Failure::NoPicture, message);
}

// Warnings are counted, not acted on: a photo cut short, or with stray
// bytes between its segments, shows what its data holds (the library fills
// the rest), while what any damage makes the decode do is counted. But a
// scan whose data stops short at the next scan's marker, not at the end of
// the picture, is decoded on over zeros: how a few hundred bytes make scan
// after scan pass over a large picture. Data that stops at a restart marker
// loses only the rest of its interval: the library takes up the coding again
// at the marker, as its own program shows it.
void noteSkipped(j_decompress_ptr cinfo, qint64 bytes);

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) // a trace, not a warning
        return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int marker = decompress->unread_marker;
    const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && marker != JPEG_EOI && !restart)
        stop(cinfo, Failure::NoPicture, "a scan's data ends at the next scan before its blocks do");
    if (cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA)
        noteSkipped(decompress, cinfo->err->msg_parm.i[0]);
    ++reinterpret_cast<ErrorManager*>(cinfo->err)->warnings;
}

// The device read forward in a small buffer, up to the end of the
// picture's data; past it the library is handed an end marker (and warns
// of a premature end), as its own readers do.
struct SourceManager {
    jpeg_source_mgr pub;
    QIODevice* device;
    qint64 delivered;
    qint64 length;
    std::array<JOCTET, 16 * 1024> buffer;
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    const qint64 wanted = std::min<qint64>(qint64(source->buffer.size()), source->length - source->delivered);
    qint64 count = wanted > 0 ? source->device->read(reinterpret_cast<char*>(source->buffer.data()), wanted) : 0;
    if (count <= 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    } else {
        source->delivered += count;
    }
    source->pub.next_input_byte = source->buffer.data();
    source->pub.bytes_in_buffer = size_t(count);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    while (size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// What a scan costs the library for each block it passes over, in units
// of a progressive scan's pass over a block that codes nothing, which no
// byte pays for: a sequential scan does more for each (a DC and an end of
// block), one refining AC coefficients goes over each of its band's
// coefficients in every block. Its coded bits are paid by its bytes.
qint64 blockWork(bool progressive, int from, int to, int high)
{
    if (!progressive)
        return 2;
    if (from > 0 && high > 0)
        return 1 + std::max(0, to - from + 1) / 16;
    return 1;
}

// Bytes within the scans that the library passes over, not decoded into
// any block (after a scan's last block up to the next marker, or before
// a restart marker) buy no work, and no more than MostJpegSkippedBytes of
// them are passed over.

// The work that scans may do for `bytes` of coded data decoded.
qint64 scanWorkPaidBy(qint64 bytes)
{
    return std::min(DecodeLimits::MostScanBlocks,
                    DecodeLimits::JpegScanWorkWithoutData + DecodeLimits::JpegScanWorkPerDataByte * bytes);
}

// Called by the library as it works (a row of blocks read, rows put out):
// the decode may be cancelled or past its watchdog (DecodeMeter). Each
// scan's blocks are counted as its rows are decoded, and paid for only by
// the bytes its entropy decoder has taken so far: bytes it passes over
// after a scan's last block buy nothing (the scan's data in the file's
// layout ends at its next marker; where the decoder stopped is told at its
// last row).
struct ProgressManager {
    jpeg_progress_mgr pub;
    int lastScan;
    // Where each scan's data ends in the file (its next marker).
    const std::vector<qint64>* scanEnds;
    const jpeg_source_mgr* source;
    const qint64* delivered;
    // The scan under way: its work, where its data began, whether its last
    // row is decoded, and bytes passed over within it (before restarts).
    qint64 scanWork;
    qint64 scanFrom;
    bool scanEnded;
    qint64 skippedInScan;
    // The scans before it.
    qint64 doneWork;
    qint64 takenBytes;
    qint64 skippedBytes;
    DecodeMeter* meter;
};

// The position the library has read to, from where the file began.
qint64 readPosition(const ProgressManager& progress)
{
    return std::max<qint64>(0, *progress.delivered - qint64(progress.source->bytes_in_buffer));
}

// Starts counting the scan the library is at, once.
void chargeScan(j_decompress_ptr cinfo, ProgressManager& progress)
{
    if (cinfo->input_scan_number == progress.lastScan)
        return;
    progress.lastScan = cinfo->input_scan_number;
    if (cinfo->input_scan_number > DecodeLimits::MostScans) {
        char message[96];
        std::snprintf(message, sizeof message, "more than %d scans", DecodeLimits::MostScans);
        stop(reinterpret_cast<j_common_ptr>(cinfo), Failure::NoPicture, message);
    }
    const qint64 weight = blockWork(cinfo->progressive_mode, cinfo->Ss, cinfo->Se, cinfo->Ah);
    qint64 blocks = 0;
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
        blocks += qint64(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->height_in_blocks;
    progress.scanWork = weight * blocks;
    progress.scanFrom = readPosition(progress);
    progress.scanEnded = false;
    progress.skippedInScan = 0;
}

// Once the scan's last row is decoded: what was taken of its data, and
// what lies after it up to the next marker, passed over.
void endScan(j_decompress_ptr cinfo, ProgressManager& progress)
{
    const qint64 at = readPosition(progress);
    const size_t index = size_t(cinfo->input_scan_number - 1);
    const qint64 end = index < progress.scanEnds->size() ? (*progress.scanEnds)[index] : at;
    progress.scanEnded = true;
    progress.doneWork += progress.scanWork;
    progress.takenBytes += std::max<qint64>(0, at - progress.scanFrom - progress.skippedInScan);
    progress.skippedBytes += progress.skippedInScan + std::max<qint64>(0, end - at);
    progress.scanWork = 0;
    progress.skippedInScan = 0;
    char message[192];
    if (progress.skippedBytes > DecodeLimits::MostJpegSkippedBytes) {
        std::snprintf(message, sizeof message,
                      "%lld bytes of its scans' data come after their last blocks, more than %lld",
                      progress.skippedBytes, DecodeLimits::MostJpegSkippedBytes);
        stop(reinterpret_cast<j_common_ptr>(cinfo), Failure::TooLarge, message);
    }
}

// Bytes the library passed over before a marker: within a scan (before a
// restart marker) taken from what the scan's decoder read; after a scan's
// last block they are told by where its data ends.
void noteSkipped(j_decompress_ptr cinfo, qint64 bytes)
{
    auto* progress = reinterpret_cast<ProgressManager*>(cinfo->progress);
    if (progress && progress->lastScan > 0 && !progress->scanEnded)
        progress->skippedInScan += bytes;
}

// The work done so far against what the bytes taken so far pay for.
void chargeRows(j_decompress_ptr cinfo, ProgressManager& progress)
{
    if (progress.lastScan == 0)
        return;
    if (!progress.scanEnded && cinfo->input_iMCU_row >= cinfo->total_iMCU_rows)
        endScan(cinfo, progress);
    qint64 work = progress.doneWork;
    qint64 taken = progress.takenBytes;
    if (!progress.scanEnded) {
        work += progress.scanWork * qint64(cinfo->input_iMCU_row) / std::max<qint64>(1, cinfo->total_iMCU_rows);
        taken += std::max<qint64>(0, readPosition(progress) - progress.scanFrom - progress.skippedInScan);
    }
    const qint64 paid = scanWorkPaidBy(taken);
    if (work > paid) {
        char message[192];
        std::snprintf(message, sizeof message,
                      "the %lld bytes of coded data its first %d scans decoded pay for less than their work of %lld, "
                      "more than %lld",
                      taken, cinfo->input_scan_number, work, paid);
        stop(reinterpret_cast<j_common_ptr>(cinfo), Failure::TooLarge, message);
    }
}

void onProgress(j_common_ptr common)
{
    auto* progress = reinterpret_cast<ProgressManager*>(common->progress);
    if (!progress->meter->check()) {
        char message[JMSG_LENGTH_MAX];
        std::snprintf(message, sizeof message, "%s", progress->meter->reason().toLocal8Bit().constData());
        const bool cancelled = progress->meter->stopKind() == DecodeMeter::Stop::Cancelled;
        stop(common, cancelled ? Failure::NoPicture : Failure::TooLarge, message);
    }
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    chargeScan(cinfo, *progress);
    chargeRows(cinfo, *progress);
}

// Each scan's header (its components' ids) and where its data ends are
// kept too, for so many scans: the plan of the scans is judged before the
// first is decoded.
struct ScanHead {
    int components = 0;
    std::array<uchar, 4> ids{};
    // Its band of coefficients, and the bit it refines from (0: first).
    int from = 0;
    int to = 0;
    int high = 0;
};

constexpr size_t kMostScansKept = 4096;

// What the library is given of a file, read once through from the
// device's position (then put back): where the picture's data ends (just
// past its end-of-image marker, or at the device's end when it has none),
// how many bytes of it are coded data (within scans, between a scan's
// header and the next marker other than a restart), and the segments and
// bytes before the first scan. Segments are passed over by their lengths,
// so a thumbnail inside Exif does not end it; in coded data a marker is
// any 0xFF not followed by 0 (a stuffed byte), a restart marker or
// another 0xFF.
struct Layout {
    qint64 start = 0;
    qint64 length = std::numeric_limits<qint64>::max();
    qint64 codedBytes = 0;
    int headerSegments = 0;
    qint64 headerBytes = 0;
    int scanCount = 0;
    std::vector<ScanHead> scans;
    std::vector<qint64> scanFroms;
    std::vector<qint64> scanEnds;
};

Layout layoutOf(QIODevice& device)
{
    Layout layout;
    const qint64 start = device.pos();
    layout.start = start;
    // A stream that cannot be read through first shows no coded data, and
    // so pays for no block: only files and buffers are decoded.
    if (device.isSequential())
        return layout;
    enum class Step { Scan, Marker, LengthHigh, LengthLow, Skip };
    Step step = Step::Scan;
    qint64 skip = 0;
    qint64 offset = 0;
    qint64 end = -1;
    bool scanHeader = false; // the segment passed over is a scan's header
    qint64 codedFrom = -1;   // where the coded data under way began
    bool scanSeen = false;
    std::array<uchar, 16> head{}; // the start of the scan header under way
    qint64 headRead = 0;
    const auto scanBegins = [&](qint64 at) {
        scanSeen = true;
        codedFrom = at;
        if (++layout.scanCount > int(kMostScansKept))
            return;
        layout.scanFroms.push_back(at);
        ScanHead scan;
        scan.components = headRead > 0 ? std::min<int>(head[0], 4) : 0;
        for (int c = 0; c < scan.components && 1 + 2 * c < headRead; ++c)
            scan.ids[size_t(c)] = head[size_t(1 + 2 * c)];
        const qint64 band = 1 + 2 * qint64(scan.components);
        if (band + 2 < headRead) {
            scan.from = head[size_t(band)];
            scan.to = head[size_t(band + 1)];
            scan.high = head[size_t(band + 2)] >> 4;
        }
        layout.scans.push_back(scan);
    };
    std::vector<char> chunk(64 * 1024);
    while (end < 0) {
        const qint64 count = device.read(chunk.data(), qint64(chunk.size()));
        if (count <= 0)
            break;
        const auto* bytes = reinterpret_cast<const uchar*>(chunk.data());
        qint64 i = 0;
        while (i < count && end < 0) {
            switch (step) {
            case Step::Scan: {
                const void* at = std::memchr(bytes + i, 0xFF, size_t(count - i));
                if (!at) {
                    i = count;
                    break;
                }
                i = static_cast<const uchar*>(at) - bytes + 1;
                step = Step::Marker;
                break;
            }
            case Step::Marker: {
                const uchar code = bytes[i++];
                if (code == 0xFF)
                    break;
                if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
                    step = Step::Scan;
                    break;
                }
                // Any other marker ends the coded data under way.
                if (codedFrom >= 0) {
                    layout.codedBytes += std::max<qint64>(0, offset + i - 2 - codedFrom);
                    if (layout.scanEnds.size() < kMostScansKept)
                        layout.scanEnds.push_back(offset + i - 2);
                    codedFrom = -1;
                }
                if (code == JPEG_EOI) {
                    end = offset + i;
                } else if (code == 0x01 || code == 0xD8) {
                    step = Step::Scan;
                } else {
                    scanHeader = code == 0xDA;
                    if (!scanSeen && !scanHeader)
                        ++layout.headerSegments;
                    step = Step::LengthHigh;
                }
                break;
            }
            case Step::LengthHigh:
                skip = qint64(bytes[i++]) << 8;
                step = Step::LengthLow;
                break;
            case Step::LengthLow:
                skip = std::max<qint64>(0, (skip | bytes[i++]) - 2);
                if (!scanSeen && !scanHeader)
                    layout.headerBytes += skip + 4;
                step = skip > 0 ? Step::Skip : Step::Scan;
                headRead = 0;
                if (skip == 0 && scanHeader)
                    scanBegins(offset + i);
                break;
            case Step::Skip: {
                const qint64 passed = std::min(skip, count - i);
                if (scanHeader)
                    for (qint64 k = 0; k < passed && headRead < qint64(head.size()); ++k)
                        head[size_t(headRead++)] = bytes[i + k];
                i += passed;
                skip -= passed;
                if (skip == 0) {
                    step = Step::Scan;
                    if (scanHeader)
                        scanBegins(offset + i);
                }
                break;
            }
            }
        }
        offset += count;
    }
    if (codedFrom >= 0) {
        layout.codedBytes += std::max<qint64>(0, offset - codedFrom);
        if (layout.scanEnds.size() < kMostScansKept)
            layout.scanEnds.push_back(offset);
    }
    layout.length = end < 0 ? offset : end;
    device.seek(start);
    return layout;
}

// Bytes of a segment, read through the source (which never suspends).
void readSegment(j_decompress_ptr cinfo, uchar* to, size_t count)
{
    jpeg_source_mgr* source = cinfo->src;
    while (count > 0) {
        if (source->bytes_in_buffer == 0)
            (*source->fill_input_buffer)(cinfo);
        const size_t taken = std::min(count, source->bytes_in_buffer);
        std::memcpy(to, source->next_input_byte, taken);
        source->next_input_byte += taken;
        source->bytes_in_buffer -= taken;
        to += taken;
        count -= taken;
    }
}

struct ExifMark {
    bool found = false;
    int orientation = 1;
};

// Every APP1 segment as the library meets it: the first Exif one read for
// its orientation mark (1 when none), every other passed over. None is
// kept: the library's own list of kept segments is walked to its end for
// each one added, and would hold every one of them.
boolean onApp1(j_decompress_ptr cinfo)
{
    auto* mark = static_cast<ExifMark*>(cinfo->client_data);
    uchar lengthBytes[2];
    readSegment(cinfo, lengthBytes, 2);
    qint64 length = std::max(0, ((lengthBytes[0] << 8) | lengthBytes[1]) - 2);
    static constexpr uchar kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!mark->found && length >= 14) {
        uchar head[sizeof kExif];
        readSegment(cinfo, head, sizeof head);
        length -= qint64(sizeof head);
        if (std::memcmp(head, kExif, sizeof kExif) == 0) {
            std::vector<uchar> body(size_t(length), 0);
            readSegment(cinfo, body.data(), body.size());
            mark->found = true;
            mark->orientation = exifOrientation(body.data(), body.size());
            return TRUE;
        }
    }
    skipInputData(cinfo, long(length));
    return TRUE;
}

// The library decodes at M/8 of the stored size: the smallest M of 1, 2,
// 4 and 8 whose picture, of M/8 of the stored pixels, still covers
// `target`. The library's other sizes (3/8, 5/8 to 7/8) go through plain
// inverse transforms of their size, several times slower a block than its
// vector ones for 8/8 and its halvings; what the larger picture adds is
// averaged away at less cost.
int eighthsCovering(QSize full, QSize target)
{
    for (int eighths = 1; eighths < 8; eighths *= 2)
        if (qint64(full.width()) * eighths >= 8 * qint64(target.width())
            && qint64(full.height()) * eighths >= 8 * qint64(target.height()))
            return eighths;
    return 8;
}

// The memory the library keeps for a picture decoded in more than one
// scan, as it sizes its whole-picture arrays: each component's blocks
// rounded up to whole MCUs, 64 coefficients of 2 bytes a block.
qint64 coefficientBytesOf(const jpeg_decompress_struct& cinfo)
{
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)))
        return 0;
    qint64 bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const qint64 wide = (qint64(c.width_in_blocks) + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const qint64 high = (qint64(c.height_in_blocks) + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        bytes += wide * high * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

// Inverted CMYK, as Adobe writes it, in the place of its RGB.
void cmykToRgb(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* cmyk = line + size_t(x) * 4;
            const int k = cmyk[3];
            reinterpret_cast<QRgb*>(line)[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
        }
    }
}

} // namespace

struct JpegReader::State {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    SourceManager source{};
    ProgressManager progress{};
    ExifMark exif;
    std::unique_ptr<DecodeMeter> meter;
    QIODevice* device = nullptr;
    Layout layout;
    bool created = false;
    bool headerRead = false;
    QString error;
    Failure failure = Failure::None;

    // What a read works in, made before the library is called.
    QImage image;
    std::vector<JSAMPLE> rows;
    std::unique_ptr<BandAverager> averager;
    int channels = 0;

    void failed()
    {
        failure = errors.failure;
        error = QString::fromLocal8Bit(errors.message);
    }
};

bool JpegReader::create(State& s)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = long(DecodeLimits::MostJpegBytes);
    s.cinfo.src = &s.source.pub;
    s.cinfo.progress = &s.progress.pub;
    s.cinfo.client_data = &s.exif;
    jpeg_set_marker_processor(&s.cinfo, JPEG_APP0 + 1, onApp1);
    return true;
}

bool JpegReader::readHeaderGuarded(State& s)
{
    if (setjmp(s.errors.jump))
        return false;
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // The first scan's header is read: its data begins here.
    chargeScan(&s.cinfo, s.progress);
    return true;
}

// Reads the library's rows a few at a time, straight into the picture when
// it is of their size, else into a few rows averaged a band at a time: the
// scaled picture is never held whole.
bool JpegReader::readRowsGuarded(State& s)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_start_decompress(&s.cinfo);
    const int height = int(s.cinfo.output_height);
    const size_t rowBytes = size_t(s.cinfo.output_width) * size_t(s.channels);
    std::array<JSAMPROW, kRowsAtOnce> rows{};
    for (int y = 0; y < height;) {
        const int wanted = std::min(kRowsAtOnce, height - y);
        for (int i = 0; i < wanted; ++i)
            rows[size_t(i)] = s.averager ? s.rows.data() + size_t(i) * rowBytes : s.image.scanLine(y + i);
        const int got = int(jpeg_read_scanlines(&s.cinfo, rows.data(), JDIMENSION(wanted)));
        if (got <= 0)
            break;
        if (s.averager)
            for (int i = 0; i < got; ++i)
                s.averager->add(rows[size_t(i)]);
        y += got;
    }
    return true;
}

JpegReader::JpegReader(QIODevice& device, const QString& what, int generation) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.device = &device;
    s.meter = std::make_unique<DecodeMeter>(what, generation);
    s.cinfo.err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = onError;
    s.errors.pub.emit_message = onMessage;
    s.source.pub.init_source = initSource;
    s.source.pub.fill_input_buffer = fillInputBuffer;
    s.source.pub.skip_input_data = skipInputData;
    s.source.pub.resync_to_restart = jpeg_resync_to_restart;
    s.source.pub.term_source = termSource;
    s.source.device = &device;
    s.layout = layoutOf(device);
    s.source.length = s.layout.length;
    s.progress.pub.progress_monitor = onProgress;
    s.progress.scanEnds = &s.layout.scanEnds;
    s.progress.source = &s.source.pub;
    s.progress.delivered = &s.source.delivered;
    s.progress.meter = s.meter.get();
    if (!create(s))
        s.failed();
}

JpegReader::~JpegReader()
{
    if (state_->created)
        jpeg_destroy_decompress(&state_->cinfo);
}

bool JpegReader::readHeader()
{
    State& s = *state_;
    if (!s.created || s.failure != Failure::None)
        return false;
    // What comes before the first scan is read by the library before any
    // of its hooks is called: bounded from the file's layout first.
    if (s.layout.headerSegments > DecodeLimits::MostJpegHeaderSegments
        || s.layout.headerBytes > DecodeLimits::MostJpegHeaderBytes) {
        s.failure = Failure::NoPicture;
        s.error = QStringLiteral("%1 segments of %2 bytes before its first scan, more than %3 or %4 bytes")
                      .arg(s.layout.headerSegments)
                      .arg(s.layout.headerBytes)
                      .arg(DecodeLimits::MostJpegHeaderSegments)
                      .arg(DecodeLimits::MostJpegHeaderBytes);
        return false;
    }
    if (!readHeaderGuarded(s)) {
        if (s.errors.failure == Failure::None) {
            s.errors.failure = Failure::NoPicture;
            std::snprintf(s.errors.message, sizeof s.errors.message, "no frame");
        }
        s.failed();
        return false;
    }
    s.headerRead = true;
    // Arithmetic coding takes a decision for every coefficient it passes,
    // at next to no bits when they all go one way: work no byte pays for.
    // Browsers and phones decode none.
    if (s.cinfo.arith_code) {
        s.failure = Failure::NoPicture;
        s.error = QStringLiteral("its data is arithmetic-coded, which pictures from outside are not");
        return false;
    }
    // Each block is coded at least once, in at least one bit: coded data
    // that is shorter cannot be a whole picture. Only coded data counts:
    // segments between or after the scans are passed over by the library,
    // and would buy a file nothing.
    qint64 blocks = 0;
    for (int i = 0; i < s.cinfo.num_components; ++i)
        blocks += qint64(s.cinfo.comp_info[i].width_in_blocks) * s.cinfo.comp_info[i].height_in_blocks;
    const qint64 data = s.layout.codedBytes;
    if (data * 8 < blocks) {
        s.failure = Failure::NoPicture;
        s.error = QStringLiteral("its %1 bytes of coded data cannot hold the %2 blocks of %3x%4 pixels it declares")
                      .arg(data)
                      .arg(blocks)
                      .arg(s.cinfo.image_width)
                      .arg(s.cinfo.image_height);
        return false;
    }
    // What the library may hold grows with the data that fills it: a
    // picture decoded in several scans keeps every block's coefficients,
    // which a few hundred kilobytes of runs of empty blocks can declare.
    const qint64 memory = std::min(DecodeLimits::MostJpegBytes,
                                   DecodeLimits::JpegMemoryWithoutData + DecodeLimits::JpegMemoryPerDataByte * data);
    s.cinfo.mem->max_memory_to_use = long(memory);
    if (coefficientBytes() > memory) {
        s.failure = Failure::TooLarge;
        s.error = QStringLiteral("its %1 bytes of coded data would hold %2 bytes of coefficients, more than %3")
                      .arg(data)
                      .arg(coefficientBytes())
                      .arg(memory);
        return false;
    }
    return checkScanPlan(s);
}

// The work of all the scans the layout found, judged before the first is
// decoded: against the bound of all, and against what all the bytes within
// them could pay for (as each is decoded, only the bytes its decoder takes
// pay).
bool JpegReader::checkScanPlan(State& s)
{
    const jpeg_decompress_struct& cinfo = s.cinfo;
    if (s.layout.scanCount > DecodeLimits::MostScans) {
        s.failure = Failure::NoPicture;
        s.error = QStringLiteral("more than %1 scans").arg(DecodeLimits::MostScans);
        return false;
    }
    qint64 largest = 0;
    for (int i = 0; i < cinfo.num_components; ++i)
        largest = std::max(largest, qint64(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks);
    // As the scans are decoded, the work so far is paid for by the bytes
    // decoded so far: judged here with every byte within each scan taken
    // as decoded, which is the most it can be.
    const size_t kept = std::min(s.layout.scans.size(), s.layout.scanEnds.size());
    qint64 work = 0;
    qint64 bytes = 0;
    for (size_t k = 0; k < kept; ++k) {
        const ScanHead& scan = s.layout.scans[k];
        const qint64 weight = blockWork(cinfo.progressive_mode, scan.from, scan.to, scan.high);
        for (int c = 0; c < scan.components; ++c) {
            // A component the frame lacks fails in the library; counted as
            // its largest until then.
            qint64 blocks = largest;
            for (int i = 0; i < cinfo.num_components; ++i)
                if (cinfo.comp_info[i].component_id == scan.ids[size_t(c)])
                    blocks = qint64(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks;
            work += weight * blocks;
        }
        bytes += s.layout.scanEnds[k] - s.layout.scanFroms[k];
        const qint64 paid = scanWorkPaidBy(bytes);
        if (work > paid) {
            s.failure = Failure::TooLarge;
            s.error = QStringLiteral("its first %1 of %2 scans' %3 bytes of coded data ask for work of %4, more "
                                     "than %5")
                          .arg(k + 1)
                          .arg(s.layout.scanCount)
                          .arg(bytes)
                          .arg(work)
                          .arg(paid);
            return false;
        }
    }
    // The coefficients are held from the first scan on: paid for by the
    // bytes the scans' codes take, found by walking them before any is
    // decoded (bytes after a scan's last block, which the library passes
    // over, pay for none).
    const qint64 coefficients = coefficientBytesOf(cinfo);
    if (coefficients <= DecodeLimits::JpegMemoryWithoutData)
        return true;
    const qint64 needed = (coefficients - DecodeLimits::JpegMemoryWithoutData + DecodeLimits::JpegMemoryPerDataByte - 1)
                          / DecodeLimits::JpegMemoryPerDataByte;
    JpegFrameBlocks frame;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        frame.components.push_back(
            {c.component_id, c.h_samp_factor, c.v_samp_factor, qint64(c.width_in_blocks), qint64(c.height_in_blocks)});
    }
    frame.maxH = cinfo.max_h_samp_factor;
    frame.maxV = cinfo.max_v_samp_factor;
    frame.mcusWide = (qint64(cinfo.image_width) + 8 * frame.maxH - 1) / (8 * frame.maxH);
    frame.mcusHigh = (qint64(cinfo.image_height) + 8 * frame.maxV - 1) / (8 * frame.maxV);
    const qint64 carrying = jpegBytesCarryingBlocks(*s.device, s.layout.start, frame, needed);
    if (carrying < needed) {
        s.failure = Failure::TooLarge;
        s.error = QStringLiteral("its %1 bytes of coefficients are more than the %2 bytes its scans' codes take pay "
                                 "for (%3)")
                      .arg(coefficients)
                      .arg(carrying)
                      .arg(DecodeLimits::JpegMemoryWithoutData + DecodeLimits::JpegMemoryPerDataByte * carrying);
        return false;
    }
    return true;
}

QSize JpegReader::storedSize() const
{
    return state_->headerRead ? QSize(int(state_->cinfo.image_width), int(state_->cinfo.image_height)) : QSize();
}

int JpegReader::orientation() const
{
    return state_->exif.orientation;
}

qint64 JpegReader::coefficientBytes() const
{
    const State& s = *state_;
    return s.headerRead ? coefficientBytesOf(s.cinfo) : 0;
}

QSize JpegReader::libraryScaledSize(QSize target) const
{
    const QSize full = storedSize();
    if (full.isEmpty() || target.isEmpty())
        return full;
    const int eighths = eighthsCovering(full, target);
    return QSize(int((qint64(full.width()) * eighths + 7) / 8), int((qint64(full.height()) * eighths + 7) / 8));
}

qint64 JpegReader::workingBytes(QSize target) const
{
    const QSize scaled = libraryScaledSize(target);
    if (scaled == target)
        return 0;
    // Rows of at most 4 bytes a pixel, and the averager's.
    return qint64(kRowsAtOnce) * scaled.width() * 4 + BandAverager::heldBytes(scaled, target, 4);
}

QImage JpegReader::read(QSize target)
{
    State& s = *state_;
    if (!s.headerRead || s.failure != Failure::None || target.isEmpty())
        return {};
    target = target.boundedTo(storedSize());
    s.cinfo.scale_num = unsigned(eighthsCovering(storedSize(), target));
    s.cinfo.scale_denom = 8;
    QImage::Format format = QImage::Format_RGB32;
    if (s.cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        s.cinfo.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        s.channels = 1;
    } else if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) {
        s.cinfo.out_color_space = JCS_CMYK; // made RGB once averaged
        s.channels = 4;
    } else {
        // The bytes of a pixel of Format_RGB32, made by the library.
        s.cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        s.channels = 4;
    }
    jpeg_calc_output_dimensions(&s.cinfo);
    const QSize scaled(int(s.cinfo.output_width), int(s.cinfo.output_height));
    s.image = mappedImage(target, format); // given back to the system as soon as it goes
    if (s.image.isNull()) {
        s.failure = Failure::TooLarge;
        s.error = QStringLiteral("no memory for the picture");
        return {};
    }
    if (target != scaled) {
        s.rows.assign(size_t(kRowsAtOnce) * size_t(scaled.width()) * size_t(s.channels), 0);
        // Its last column and row may be only partly picture: the size
        // rounds up.
        s.averager = std::make_unique<BandAverager>(scaled, storedSize() * int(s.cinfo.scale_num), s.image, s.channels);
    }
    const bool read = readRowsGuarded(s);
    s.averager.reset();
    s.rows = {};
    if (!read) {
        s.failed();
        s.image = QImage();
        return {};
    }
    if (s.cinfo.out_color_space == JCS_CMYK)
        cmykToRgb(s.image);
    QImage image = std::move(s.image);
    s.image = QImage();
    return image;
}

JpegReader::Failure JpegReader::failure() const
{
    return state_->failure;
}

QString JpegReader::error() const
{
    return state_->error;
}

} // namespace plat
