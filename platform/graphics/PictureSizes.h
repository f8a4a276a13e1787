#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

namespace plat {

// The stored sizes of picture files, for laying out their rooms: read from
// the files' headers on the decoder's threads, never on the main thread (a
// file from outside may be slow, huge, a pipe or on a network folder), and
// kept per file: its path, length and time of change.
class PictureSizes : public QObject {
    Q_OBJECT
public:
    struct Stored {
        bool isFile = false; // a plain file is there (no folder, pipe or device)
        QSize pixels;        // its picture's stored size; invalid when it holds none
    };

    static PictureSizes& shared();

    // What is known of the file at `path`, without touching it; nothing the
    // first time, when its header is read on the decoder's threads and
    // storedSizeKnown(path) follows. A file known already is looked at again
    // there, and read anew (told the same way) when its length or time of
    // change moved. On the main thread only.
    std::optional<Stored> storedSize(const QString& path);

signals:
    // On the main thread: what storedSize(path) answers changed.
    void storedSizeKnown(const QString& path);

private:
    struct Entry {
        Stored stored;
        qint64 length = -1;
        qint64 changed = 0; // ms since the epoch
    };
    PictureSizes() = default;
    // On a decoder thread: the file as it is now (`was` when unchanged).
    static Entry look(const QString& path, const std::optional<Entry>& was);
    void ask(const QString& path, const std::optional<Entry>& was);

    QHash<QString, Entry> known_;
    QSet<QString> asked_; // looks on their way
};

} // namespace plat
