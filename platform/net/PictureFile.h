#pragma once

#include "platform/net/BodyBuffer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace plat {

// A picture's body as it arrives, written into a file of its own by the
// transfer's file worker and decoded from there, as browsers fill their
// cache: a picture holds no memory while it comes, however slowly, and so
// never keeps a screen's reply from its room. Where the disk takes none of
// it (a full disk) the picture goes on in memory, within its bound and
// charged to the budget of replies in memory as its bytes come (its
// transfer sees `holdsMemory()`), and is shown, only not kept. A disk that
// fills once the file took some of it fails the picture: what the file
// holds is never read back into memory, where it would pass the budget.
// Made on the main thread, written by the worker, then finished (kept in
// the cache, or removed) on a decoder's thread; shared by them, so a cancel
// lets go of it without waiting for a write under way.
//
// The files live in the temporary folder (emptying the disk cache leaves
// the pictures on their way whole); those of an app that was killed are
// removed at the next start and when the cache is emptied.
class PictureFile {
public:
    // A file of its own for a picture on its way to `cachePath` (two
    // downloads of one address, one cached and one not, never write one
    // file).
    explicit PictureFile(const QString& cachePath);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    const QString& path() const { return path_; }
    // Set once the picture is held in memory; read by its transfer.
    std::shared_ptr<const std::atomic<bool>> inMemoryFlag() const { return inMemory_; }
    bool holdsMemory() const { return inMemory_->load(); }

    // On the file worker, the body's bytes in order; false when they were
    // not taken (the disk filled).
    bool write(const char* data, qsizetype size);
    // Its bytes when the disk did not take them (once the body is whole).
    QByteArray takeHeld() { return held_.take(); }
    void close();
    // Once decoded: moved into the disk cache under `target`.
    void keepAs(const QString& target);

    // Removes the files of pictures no PictureFile of this process is
    // writing (an app that was killed left them; one app at a time runs on
    // a home). Any thread.
    static void removeLeftovers();

private:
    // Nothing is on disk yet: the body goes on in memory.
    bool holdInMemory(const char* data, qsizetype size);

    const QString path_;
    int descriptor_ = -1;
    qint64 written_ = 0;
    const std::shared_ptr<std::atomic<bool>> inMemory_ = std::make_shared<std::atomic<bool>>(false);
    detail::BodyBuffer held_;
    bool kept_ = false;
};

} // namespace plat
