#include "platform/graphics/JpegScanWalk.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace plat {

namespace {

// The file read forward a chunk at a time.
class Reader {
public:
    Reader(QIODevice& device, qint64 from) : device_(device), offset_(from), chunk_(64 * 1024) {}

    // The next byte, or -1 at the end.
    int next()
    {
        if (at_ == size_) {
            size_ = std::max<qint64>(0, device_.read(chunk_.data(), qint64(chunk_.size())));
            at_ = 0;
            if (size_ == 0)
                return -1;
        }
        ++offset_;
        return uchar(chunk_[size_t(at_++)]);
    }
    bool skip(qint64 count)
    {
        while (count > 0) {
            if (at_ == size_) {
                size_ = std::max<qint64>(0, device_.read(chunk_.data(), qint64(chunk_.size())));
                at_ = 0;
                if (size_ == 0)
                    return false;
            }
            const qint64 passed = std::min(count, size_ - at_);
            at_ += passed;
            offset_ += passed;
            count -= passed;
        }
        return true;
    }
    // The offset of the next byte.
    qint64 offset() const { return offset_; }

private:
    QIODevice& device_;
    qint64 offset_;
    std::vector<char> chunk_;
    qint64 at_ = 0;
    qint64 size_ = 0;
};

constexpr int kLookBits = 9;

struct HuffmanTable {
    bool defined = false;
    std::array<int, 18> maxCode{};
    std::array<int, 18> valueOffset{};
    std::array<uchar, 256> values{};
    // (length << 8 | value) of codes of at most kLookBits bits, by their
    // first kLookBits bits; 0 for longer codes.
    std::array<quint16, 1 << kLookBits> look{};
};

bool buildTable(HuffmanTable& table, const std::array<int, 17>& counts, const std::vector<uchar>& values)
{
    table = HuffmanTable();
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        table.valueOffset[size_t(length)] = index - code;
        for (int i = 0; i < counts[size_t(length)]; ++i) {
            if (length <= kLookBits) {
                const int shift = kLookBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill)
                    table.look[size_t((code << shift) | fill)] = quint16((length << 8) | values[size_t(index)]);
            }
            ++code;
            ++index;
        }
        table.maxCode[size_t(length)] = counts[size_t(length)] > 0 ? code - 1 : -1;
        // A table whose codes run past their lengths is no table.
        if (code > (1 << length))
            return false;
        code <<= 1;
    }
    for (int i = 0; i < index; ++i)
        table.values[size_t(i)] = values[size_t(i)];
    table.defined = true;
    return true;
}

// A scan's coded bits, with the bytes stuffed after each 0xFF taken out:
// past a marker (or the end), zeros, as the library reads them. Tells how
// far into the file the bits taken so far reach.
class ScanBits {
public:
    explicit ScanBits(Reader& reader) : reader_(reader) {}

    void startInterval()
    {
        bits_ = 0;
        padded_ = 0;
        accumulator_ = 0;
        loaded_ = 0;
        start_ = reader_.offset();
        lastEnd_ = start_;
        marker_ = -1;
        exhausted_ = false;
    }
    qint64 intervalStart() const { return start_; }
    // The marker met (its second byte; 0 at the file's end), or -1.
    int marker() const { return marker_; }
    // Whether a code took bits past the interval's data.
    bool exhausted() const { return exhausted_; }

    int peek(int count)
    {
        while (bits_ < count)
            load();
        return int((accumulator_ >> (bits_ - count)) & ((1u << count) - 1));
    }
    void drop(int count)
    {
        bits_ -= count;
        if (bits_ < padded_) {
            exhausted_ = true;
            padded_ = bits_;
        }
    }
    int take(int count)
    {
        if (count == 0)
            return 0;
        const int value = peek(count);
        drop(count);
        return value;
    }
    // A value by `table`, or -1 for a code it lacks.
    int decode(const HuffmanTable& table)
    {
        const quint16 look = table.look[size_t(peek(kLookBits))];
        if (look != 0) {
            drop(look >> 8);
            return look & 0xFF;
        }
        const int bits = peek(16);
        for (int length = kLookBits + 1; length <= 16; ++length) {
            const int code = bits >> (16 - length);
            if (code <= table.maxCode[size_t(length)]) {
                drop(length);
                return table.values[size_t(code + table.valueOffset[size_t(length)])];
            }
        }
        return -1;
    }
    // Just past the last byte any bit taken came from.
    qint64 takenEnd() const
    {
        const int unused = (bits_ - padded_) / 8;
        const qint64 last = qint64(loaded_) - 1 - unused;
        if (last < 0)
            return start_;
        if (loaded_ - 1 - last >= qint64(ends_.size()))
            return lastEnd_;
        return ends_[size_t(last % qint64(ends_.size()))];
    }
    // Passes over what is left before the next marker (after the last
    // block, or before a restart marker), and tells it.
    int findMarker()
    {
        while (marker_ < 0) {
            const int byte = reader_.next();
            if (byte < 0) {
                marker_ = 0;
                break;
            }
            if (byte == 0xFF)
                readAfterFF();
        }
        return marker_;
    }

private:
    void load()
    {
        accumulator_ <<= 8;
        bits_ += 8;
        if (marker_ >= 0) {
            padded_ += 8;
            return;
        }
        const int byte = reader_.next();
        if (byte < 0) {
            marker_ = 0;
            padded_ += 8;
            return;
        }
        if (byte == 0xFF && !readAfterFF()) {
            padded_ += 8;
            return;
        }
        accumulator_ |= quint64(byte);
        lastEnd_ = reader_.offset();
        ends_[size_t(loaded_ % qint64(ends_.size()))] = lastEnd_;
        ++loaded_;
    }
    // After a 0xFF: true for a stuffed data byte, else the marker is kept.
    bool readAfterFF()
    {
        int code = reader_.next();
        while (code == 0xFF)
            code = reader_.next();
        if (code == 0)
            return true;
        marker_ = std::max(code, 0);
        return false;
    }

    Reader& reader_;
    quint64 accumulator_ = 0;
    int bits_ = 0;
    int padded_ = 0;
    qint64 loaded_ = 0;
    std::array<qint64, 8> ends_{};
    qint64 start_ = 0;
    qint64 lastEnd_ = 0;
    int marker_ = -1;
    bool exhausted_ = false;
};

struct Scan {
    int count = 0;
    std::array<int, 4> component{}; // index into the frame's components
    std::array<int, 4> dcTable{};
    std::array<int, 4> acTable{};
    int from = 0;
    int to = 63;
    int high = 0;
    int low = 0;
};

bool isRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

class Walk {
public:
    Walk(QIODevice& device, qint64 from, const JpegFrameBlocks& frame)
        : reader_(device, from)
        , bits_(reader_)
        , frame_(frame)
        , nonzero_(frame.components.size())
    {
    }

    qint64 run(qint64 enough)
    {
        if (reader_.next() != 0xFF || reader_.next() != 0xD8)
            return 0;
        int marker = nextMarker();
        while (counted_ < enough && marker > 0 && marker != 0xD9) {
            if (marker == 0xDA) {
                if (!walkScan())
                    return counted_;
                marker = bits_.findMarker();
                while (isRestart(marker)) {
                    bits_.startInterval();
                    marker = bits_.findMarker();
                }
                continue;
            }
            if (!segment(marker))
                return counted_;
            marker = nextMarker();
        }
        return counted_;
    }

private:
    int nextMarker()
    {
        for (;;) {
            int byte = reader_.next();
            if (byte < 0)
                return 0;
            if (byte != 0xFF)
                continue;
            do
                byte = reader_.next();
            while (byte == 0xFF);
            if (byte < 0)
                return 0;
            if (byte != 0 && !isRestart(byte) && byte != 0x01)
                return byte;
        }
    }

    int length()
    {
        const int high = reader_.next();
        const int low = reader_.next();
        return high < 0 || low < 0 ? -1 : ((high << 8) | low) - 2;
    }

    // A segment other than a scan's; false when the walk cannot go on.
    bool segment(int marker)
    {
        const int left = length();
        if (left < 0)
            return false;
        if (marker == 0xC4)
            return tables(left);
        if (marker == 0xDD && left >= 2) {
            const int high = reader_.next();
            const int low = reader_.next();
            restartInterval_ = (high << 8) | low;
            return reader_.skip(left - 2);
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Only Huffman-coded frames, sequential or progressive.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)
                return false;
            progressive_ = marker == 0xC2;
        }
        return reader_.skip(left);
    }

    bool tables(int left)
    {
        while (left > 17) {
            const int kind = reader_.next();
            std::array<int, 17> counts{};
            int total = 0;
            for (int length = 1; length <= 16; ++length) {
                counts[size_t(length)] = std::max(0, reader_.next());
                total += counts[size_t(length)];
            }
            left -= 17;
            if (kind < 0 || total > 256 || total > left)
                return false;
            std::vector<uchar> values;
            values.resize(static_cast<size_t>(total));
            for (uchar& value : values)
                value = uchar(std::max(0, reader_.next()));
            left -= total;
            const int slot = kind & 0x0F;
            if (slot > 3)
                return false;
            HuffmanTable& table = (kind >> 4) ? ac_[size_t(slot)] : dc_[size_t(slot)];
            if (!buildTable(table, counts, values))
                table.defined = false;
        }
        return reader_.skip(left);
    }

    // Reads a scan's header and walks its data; false when the walk cannot
    // go on (a header or table it cannot follow).
    bool walkScan()
    {
        const int left = length();
        const int count = reader_.next();
        if (left < 4 || count < 1 || count > 4 || left != 4 + 2 * count)
            return false;
        Scan scan;
        scan.count = count;
        for (int i = 0; i < count; ++i) {
            const int id = reader_.next();
            const int tables = reader_.next();
            int index = -1;
            for (size_t c = 0; c < frame_.components.size(); ++c)
                if (frame_.components[c].id == id)
                    index = int(c);
            if (index < 0 || tables < 0)
                return false;
            scan.component[size_t(i)] = index;
            scan.dcTable[size_t(i)] = (tables >> 4) & 3;
            scan.acTable[size_t(i)] = tables & 3;
        }
        scan.from = reader_.next();
        scan.to = reader_.next();
        const int bits = reader_.next();
        if (bits < 0)
            return false;
        scan.high = bits >> 4;
        scan.low = bits & 0x0F;
        if (scan.from > scan.to || scan.to > 63 || (!progressive_ && (scan.from != 0 || scan.to != 63)))
            return false;
        // The library refuses a scan of AC coefficients of several
        // components, or that mixes DC and AC coefficients.
        if (progressive_ && ((scan.from > 0 && count > 1) || (scan.from == 0 && scan.to > 0)))
            return false;
        bits_.startInterval();
        walkData(scan);
        return true;
    }

    // Walks the scan's MCUs, interval after interval.
    void walkData(const Scan& scan)
    {
        const JpegFrameBlocks::Component& single = frame_.components[size_t(scan.component[0])];
        const qint64 mcus =
            scan.count > 1 ? frame_.mcusWide * frame_.mcusHigh : single.widthInBlocks * single.heightInBlocks;
        eobRun_ = 0;
        qint64 untilRestart = restartInterval_;
        for (qint64 mcu = 0; mcu < mcus;) {
            if (restartInterval_ > 0 && untilRestart == 0) {
                counted_ += bits_.takenEnd() - bits_.intervalStart();
                // Data that ends before its interval does: the rest of the
                // scan decodes from nothing.
                if (!isRestart(bits_.findMarker()))
                    return;
                bits_.startInterval();
                eobRun_ = 0;
                untilRestart = restartInterval_;
            }
            // A first scan's run of empty blocks takes no bits: passed at once.
            if (progressive_ && scan.from > 0 && scan.high == 0 && eobRun_ > 0) {
                qint64 run = std::min(eobRun_, mcus - mcu);
                if (restartInterval_ > 0)
                    run = std::min(run, untilRestart);
                eobRun_ -= run;
                untilRestart -= run;
                mcu += run;
                continue;
            }
            --untilRestart;
            if (!walkMcu(scan, mcu) || bits_.exhausted())
                break;
            ++mcu;
        }
        counted_ += bits_.takenEnd() - bits_.intervalStart();
    }

    bool walkMcu(const Scan& scan, qint64 mcu)
    {
        if (scan.count == 1)
            return walkBlock(scan, 0, mcu);
        for (int i = 0; i < scan.count; ++i) {
            const JpegFrameBlocks::Component& component = frame_.components[size_t(scan.component[size_t(i)])];
            for (int b = 0; b < component.h * component.v; ++b)
                if (!walkBlock(scan, i, -1))
                    return false;
        }
        return true;
    }

    // One block of the scan's `i`th component (`index` its place among
    // the component's blocks in a scan of it alone).
    bool walkBlock(const Scan& scan, int i, qint64 index)
    {
        const HuffmanTable& dc = dc_[size_t(scan.dcTable[size_t(i)])];
        const HuffmanTable& ac = ac_[size_t(scan.acTable[size_t(i)])];
        if (!progressive_) {
            if (!dc.defined || !ac.defined || !dcDifference(dc))
                return false;
            for (int k = 1; k <= 63; ++k) {
                int run = 0;
                const int size = acCoefficient(ac, k, run);
                if (size < 0)
                    return false;
                if (size == 0 && run < 15)
                    break;
            }
            return true;
        }
        if (scan.from == 0) {
            if (scan.high > 0) {
                bits_.take(1);
                return true;
            }
            return dc.defined && dcDifference(dc);
        }
        if (!ac.defined)
            return false;
        std::vector<quint64>& nonzero = nonzeroOf(scan.component[size_t(i)]);
        quint64& block = nonzero[size_t(std::clamp<qint64>(index, 0, qint64(nonzero.size()) - 1))];
        return scan.high == 0 ? acFirst(scan, ac, block) : acRefinement(scan, ac, block);
    }

    bool dcDifference(const HuffmanTable& dc)
    {
        const int size = bits_.decode(dc);
        if (size < 0 || size > 16)
            return false;
        bits_.take(size);
        return true;
    }

    // An AC code and the bits of its coefficient: moves `k` past the run
    // of zeros before it (or sixteen zeros), and tells the coefficient's
    // size (0 for a run of zeros or an end of band, with `run` its code's
    // count; -1 for a code the table lacks) and its value.
    int acCoefficient(const HuffmanTable& ac, int& k, int& run, int* value = nullptr)
    {
        const int symbol = bits_.decode(ac);
        if (symbol < 0)
            return -1;
        run = symbol >> 4;
        const int size = symbol & 0x0F;
        if (size) {
            k += run;
            const int raw = bits_.take(size);
            if (value)
                *value = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
        } else if (run == 15) {
            k += 15;
        }
        return size;
    }

    bool acFirst(const Scan& scan, const HuffmanTable& ac, quint64& block)
    {
        if (eobRun_ > 0) {
            --eobRun_;
            return true;
        }
        for (int k = scan.from; k <= scan.to; ++k) {
            int run = 0;
            int value = 0;
            const int size = acCoefficient(ac, k, run, &value);
            if (size < 0)
                return false;
            if (size) {
                // As the library keeps it: shifted into a 16-bit coefficient,
                // one past the band landing on the last.
                if (qint16(value * (1 << scan.low)) != 0)
                    block |= quint64(1) << std::min(k, 63);
            } else if (run < 15) {
                eobRun_ = (1 << run) + (run ? bits_.take(run) : 0) - 1;
                break;
            }
        }
        return true;
    }

    bool acRefinement(const Scan& scan, const HuffmanTable& ac, quint64& block)
    {
        int k = scan.from;
        if (eobRun_ == 0) {
            for (; k <= scan.to; ++k) {
                const int symbol = bits_.decode(ac);
                if (symbol < 0)
                    return false;
                int run = symbol >> 4;
                const int size = symbol & 0x0F;
                if (size) {
                    bits_.take(1);
                } else if (run != 15) {
                    eobRun_ = (1 << run) + (run ? bits_.take(run) : 0);
                    break;
                }
                do {
                    if (block & (quint64(1) << k))
                        bits_.take(1);
                    else if (--run < 0)
                        break;
                    ++k;
                } while (k <= scan.to);
                if (size)
                    block |= quint64(1) << std::min(k, 63);
            }
        }
        if (eobRun_ > 0) {
            if (k <= scan.to) {
                const quint64 band =
                    (scan.to == 63 ? ~quint64(0) : (quint64(1) << (scan.to + 1)) - 1) & ~((quint64(1) << k) - 1);
                // A correction bit for each coefficient already nonzero.
                for (int left = std::popcount(block & band); left > 0; left -= 16)
                    bits_.take(std::min(left, 16));
            }
            --eobRun_;
        }
        return true;
    }

    std::vector<quint64>& nonzeroOf(int component)
    {
        std::vector<quint64>& nonzero = nonzero_[size_t(component)];
        if (nonzero.empty()) {
            const JpegFrameBlocks::Component& c = frame_.components[size_t(component)];
            nonzero.assign(size_t(std::max<qint64>(1, c.widthInBlocks * c.heightInBlocks)), 0);
        }
        return nonzero;
    }

    Reader reader_;
    ScanBits bits_;
    const JpegFrameBlocks& frame_;
    std::array<HuffmanTable, 4> dc_{};
    std::array<HuffmanTable, 4> ac_{};
    // For each component, a bit for each of a block's coefficients that is
    // nonzero so far (refinement scans code a bit for each).
    std::vector<std::vector<quint64>> nonzero_;
    int restartInterval_ = 0;
    bool progressive_ = false;
    qint64 eobRun_ = 0;
    qint64 counted_ = 0;
};

} // namespace

qint64 jpegBytesCarryingBlocks(QIODevice& device, qint64 from, const JpegFrameBlocks& frame, qint64 enough)
{
    const qint64 position = device.pos();
    if (!device.seek(from) || frame.components.empty())
        return 0;
    const qint64 counted = Walk(device, from, frame).run(enough);
    device.seek(position);
    return counted;
}

} // namespace plat
