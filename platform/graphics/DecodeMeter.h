#pragma once

#include <QString>
#include <QtGlobal>

namespace plat {

// What one decode costs as it runs, against what it has done: the
// processor time its thread has spent in user mode since it began, beside
// an allowance that grows with the bytes it has consumed and the pixels it
// has put out.
// An honest picture costs in proportion to both; data that makes a
// decoder work on without either (compressed data that runs on past the
// picture, arithmetic coding over zeros, scan after scan of runs of empty
// blocks) runs out of its allowance early, whatever the file declares.
// Made and checked on the decoding thread.
class DecodeMeter {
public:
    struct Rates {
        // What any decode may spend before it has done anything (opening
        // the file, the library's set-up, a first pass).
        qint64 baseNs = 0;
        double nsPerByte = 0;
        double nsPerPixel = 0;
    };

    explicit DecodeMeter(const Rates& rates);

    // False once the thread has spent more than the allowance for this
    // much done; then reason() says so. Cheap enough to call per row: the
    // thread's clock is read every few calls.
    bool within(qint64 bytesConsumed, qint64 pixelsPut);
    // Checks the clock now, whatever the count.
    bool withinNow(qint64 bytesConsumed, qint64 pixelsPut);

    // Allows `ns` more, for work known before it is done (memory the
    // library is about to fill).
    void allowMore(qint64 ns) { rates_.baseNs += ns; }

    qint64 spentNs() const;
    QString reason() const { return reason_; }

private:
    Rates rates_;
    qint64 startNs_;
    int calls_ = 0;
    QString reason_;
};

} // namespace plat
