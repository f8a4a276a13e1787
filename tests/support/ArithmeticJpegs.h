#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

// JPEGs coded arithmetically by the JPEG library's own encoder, whose every
// block holds one nonzero coefficient, the last: its decoder takes a
// decision for each coefficient it passes on the way, and decisions that
// always go one way cost next to no bits. Each is coded one row of blocks
// high, a restart interval a row (where the coder starts afresh), and that
// row's coded bytes repeated down the picture: the file a coder of the
// whole picture writes, made in milliseconds.
namespace testsupport {

namespace arithmeticdetail {

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] inline void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

// One row of blocks `width` wide, each holding `value` at the last place,
// coded in `scans` (none: one sequential scan); empty on failure.
inline QByteArray codedRow(int width, int components, const std::vector<jpeg_scan_info>& scans, JCOEF value)
{
    jpeg_compress_struct cinfo{};
    Errors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = 8;
        cinfo.input_components = components;
        cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
        jpeg_set_defaults(&cinfo);
        for (int i = 0; i < components; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
        cinfo.arith_code = TRUE;
        cinfo.restart_interval = unsigned((width + 7) / 8);
        if (!scans.empty()) {
            cinfo.scan_info = scans.data();
            cinfo.num_scans = int(scans.size());
        }
        const JDIMENSION blocks = JDIMENSION((width + 7) / 8);
        std::vector<jvirt_barray_ptr> arrays(static_cast<size_t>(components));
        for (int i = 0; i < components; ++i) {
            cinfo.comp_info[i].width_in_blocks = blocks;
            cinfo.comp_info[i].height_in_blocks = 1;
            arrays[size_t(i)] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                                  TRUE, blocks, 1, 1);
        }
        jpeg_write_coefficients(&cinfo, arrays.data());
        for (int i = 0; i < components; ++i) {
            JBLOCKARRAY row =
                (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[size_t(i)], 0, 1, TRUE);
            for (JDIMENSION x = 0; x < blocks; ++x) {
                std::memset(row[0][x], 0, sizeof(JBLOCK));
                row[0][x][63] = value;
            }
        }
        jpeg_finish_compress(&cinfo);
        bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    }
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

inline int segmentLength(const QByteArray& jpeg, qsizetype at)
{
    return (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
}

// `row` (one row of blocks, one restart interval in each scan) made `height`
// high: its frame says so, and each scan's data comes once for each row of
// blocks, a restart marker between; the last scan's data comes `lastScanTimes`
// times (a scan again, as a file of repeated scans has it).
inline QByteArray rowsDown(const QByteArray& row, int height, int lastScanTimes = 1)
{
    QByteArray jpeg = row.left(2);
    const qsizetype end = row.lastIndexOf(QByteArray("\xFF\xD9", 2));
    qsizetype at = 2;
    QByteArray lastScan;
    while (at + 4 <= end && uchar(row[at]) == 0xFF) {
        const uchar code = uchar(row[at + 1]);
        const qsizetype next = at + 2 + segmentLength(row, at);
        QByteArray segment = row.mid(at, next - at);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            segment[5] = char(height >> 8);
            segment[6] = char(height);
        }
        if (code != 0xDA) {
            jpeg += segment;
            at = next;
            continue;
        }
        // The scan's data runs to the next marker.
        qsizetype dataEnd = next;
        while (dataEnd + 1 < row.size() && !(uchar(row[dataEnd]) == 0xFF && uchar(row[dataEnd + 1]) != 0))
            ++dataEnd;
        const QByteArray data = row.mid(next, dataEnd - next);
        const int rows = (height + 7) / 8;
        QByteArray scan = segment;
        scan.reserve(segment.size() + qsizetype(rows) * (data.size() + 2));
        for (int r = 0; r < rows; ++r) {
            if (r > 0) {
                scan += char(0xFF);
                scan += char(0xD0 + (r - 1) % 8);
            }
            scan += data;
        }
        jpeg += scan;
        lastScan = scan;
        at = dataEnd;
    }
    for (int i = 1; i < lastScanTimes; ++i)
        jpeg += lastScan;
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

inline jpeg_scan_info scanOf(int component, int from, int to, int high, int low)
{
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = component;
    scan.Ss = from;
    scan.Se = to;
    scan.Ah = high;
    scan.Al = low;
    return scan;
}

} // namespace arithmeticdetail

// A grey progressive picture of `size`: a DC scan, then the whole band's
// first scan `acScans` times over (the library decodes a scan again,
// warning).
inline QByteArray arithmeticScansAgain(QSize size, int acScans)
{
    using namespace arithmeticdetail;
    const std::vector<jpeg_scan_info> scans{scanOf(0, 0, 0, 0, 0), scanOf(0, 1, 63, 0, 0)};
    return rowsDown(codedRow(size.width(), 1, scans, 1), size.height(), acScans);
}

// A grey progressive picture of `size` in 16 scans: the DC's first and
// refinement, the whole band's first from bit 10 and its 10 refinements,
// the last of them three times again (the encoder goes no higher).
inline QByteArray arithmeticRefinements(QSize size)
{
    using namespace arithmeticdetail;
    std::vector<jpeg_scan_info> scans{scanOf(0, 0, 0, 0, 1), scanOf(0, 0, 0, 1, 0), scanOf(0, 1, 63, 0, 10)};
    for (int bit = 10; bit >= 1; --bit)
        scans.push_back(scanOf(0, 1, 63, bit, bit - 1));
    return rowsDown(codedRow(size.width(), 1, scans, 1 << 10), size.height(), 4);
}

// A grey sequential picture of `size`, in one scan.
inline QByteArray arithmeticSequential(QSize size)
{
    using namespace arithmeticdetail;
    return rowsDown(codedRow(size.width(), 1, {}, 1), size.height());
}

struct ArithmeticJpeg {
    const char* name;
    QByteArray bytes;
};

// Within every bound of bytes a file declares, each cost seconds of
// decisions: 300 scans over 2768x2768, 16 over 12,400x12,400 (holding
// 307 MB of coefficients), one over 22,624x22,624.
inline QList<ArithmeticJpeg> arithmeticZeroRuns()
{
    return {
        {"arithmetic-2768-300-scans.jpg", arithmeticScansAgain(QSize(2768, 2768), 299)},
        {"arithmetic-12400-16-scans.jpg", arithmeticRefinements(QSize(12400, 12400))},
        {"arithmetic-22624-sequential.jpg", arithmeticSequential(QSize(22624, 22624))},
    };
}

} // namespace testsupport
