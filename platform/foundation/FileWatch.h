#pragma once

#include <QByteArray>
#include <QString>

namespace plat {

// Tells whether a file may have changed since the last question, without
// looking at the file: the kernel reports to a watch on its folder every
// creation, replacement (rename over it), rewrite (a writer closing it) and
// removal of the file, and a question only reads that report, which is
// usually empty. The first question answers true, and so does every question
// while the folder cannot be watched (it is missing, say); a lost watch is
// set up again. One thread at a time.
class FileWatch {
public:
    explicit FileWatch(const QString& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    QString path() const { return path_; }
    bool changed();

private:
    bool arm();
    void disarm();

    QString path_;
    QByteArray folder_;
    QByteArray name_;
    int fd_ = -1;
};

} // namespace plat
