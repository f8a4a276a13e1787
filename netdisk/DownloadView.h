#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>
#include <QString>

namespace plat {
class Button;
class FileDownload;
class Label;
class ProgressView;
class ViewController;
} // namespace plat

class DownloadView;

class DownloadViewDelegate {
public:
    virtual ~DownloadViewDelegate() = default;
    // The file is in place.
    virtual void downloadViewCompleted(DownloadView* view) = 0;
};

// The download panel of one net-disk file: a pop-up over the list screen
// with a progress bar, the percentage and the sizes, that downloads the file
// into the user's download folder (resuming a download of the same address
// that was cancelled before) and tells the list screen when it is complete.
//
// A tap on the dimmed background only hides the pop-up: the panel follows
// its download out of sight and, when it ends, tells the list screen and
// says so as a shown one does. A panel opened for the file meanwhile joins
// that download (FileDownload runs one per address) and takes over from the
// hidden one. "取消" pauses the download.
class DownloadView : public plat::View {
    Q_OBJECT
public:
    // The title is not shown.
    DownloadView(const QString& title, const QString& url, const QString& resourcename, DownloadViewDelegate* delegate);
    ~DownloadView() override;

    QString urlStr;
    QString resourceName;
    // The file's length as its list gives it; 0 unknown. A body that comes
    // without a length and ends shorter is not taken for the file.
    qint64 fileSize = 0;
    QPointer<plat::ViewController> viewcontroller;
    QPointer<plat::FileDownload> operation;
    plat::Label* progressLabel = nullptr;
    plat::ProgressView* progressView = nullptr;
    plat::Label* Rate = nullptr;
    plat::Button* cancelButton = nullptr;
    plat::View* panel = nullptr;

    // "文件已存在" when the file is there already; otherwise the pop-up
    // over the screen, and the download.
    void showInViewController(plat::ViewController* controller);
    void beginDownload(const QString& path);
    // Closes the pop-up (the panel is deleted).
    void hide();
    // Takes the pop-up off the screen; the panel still follows its download.
    void dismiss();
    void showMsg(const QString& text);
    void cancel();

    static QString getFileLength(qint64 bytes);

    // The panel on screen over that window, if any (not a dismissed one).
    static DownloadView* shownIn(QWidget* window);

protected:
    void layoutSubviews() override;

private:
    void progressed(qint64 soFar, qint64 expected);
    void finished(bool ok, const QString& error);

    plat::WeakDelegate<DownloadViewDelegate> delegate_;
    QString shownPercent_;
    QString shownRate_;
};
