/*
 * Answers from a table of remembered picture sizes while a look at the file runs behind.
 * storedSize() reads the table and starts the look, look() works on a copy of the old entry, and
 * the main queue takes its result back. The table and the set of looks are touched on the main
 * thread alone, so neither has a lock.
 */
#include "platform/graphics/PictureSizes.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/PictureDecoder.h"

#include <QFileInfo>

namespace plat {

PictureSizes& PictureSizes::shared()
{
    // Never deleted, since looks under way hold a bare pointer to it.
    static PictureSizes* const instance = new PictureSizes;
    return *instance;
}

std::optional<PictureSizes::Stored> PictureSizes::storedSize(const QString& path)
{
    const auto found = known_.constFind(path);
    const std::optional<Entry> was = found == known_.constEnd() ? std::nullopt : std::optional<Entry>(*found);
    ask(path, was);
    if (!was)
        return std::nullopt;
    return was->stored;
}

void PictureSizes::ask(const QString& path, const std::optional<Entry>& was)
{
    if (asked_.contains(path))
        return;
    asked_.insert(path);
    PictureDecoder::readLater([this, path, was] {
        const Entry now = look(path, was);
        mainQueue().async([this, path, now] {
            asked_.remove(path);
            const auto found = known_.constFind(path);
            const bool same = found != known_.constEnd() && found->length == now.length && found->changed == now.changed
                              && found->stored.isFile == now.stored.isFile && found->stored.pixels == now.stored.pixels;
            if (same)
                return;
            known_.insert(path, now);
            // Sent after the table is updated and the path released: a slot that calls
            // storedSize() gets the new entry and starts one more look, which ends silently if
            // nothing moved.
            emit storedSizeKnown(path);
        });
    });
}

PictureSizes::Entry PictureSizes::look(const QString& path, const std::optional<Entry>& was)
{
    // Only a plain file is opened: opening a pipe waits for its writer.
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    Entry now;
    now.stored.isFile = true;
    now.length = info.size();
    now.changed = info.lastModified().toMSecsSinceEpoch();
    if (was && was->stored.isFile && was->length == now.length && was->changed == now.changed)
        return *was;
    now.stored.pixels = PictureDecoder::storedSize(path);
    return now;
}

} // namespace plat
