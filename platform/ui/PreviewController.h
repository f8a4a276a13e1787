#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class QImage;
class QWidget;

namespace plat {

class ActivityIndicatorView;

class Button;
class Label;
class PreviewController;

class PreviewControllerDataSource {
public:
    virtual ~PreviewControllerDataSource() = default;
    virtual int numberOfPreviewItemsInPreviewController(PreviewController* controller) = 0;
    // A file address (QUrl::fromLocalFile).
    virtual QUrl previewItemAtIndex(PreviewController* controller, int index) = 0;
};

class PreviewControllerDelegate {
public:
    virtual ~PreviewControllerDelegate() = default;
    virtual void previewControllerDidDismiss(PreviewController* controller) {}
};

// The file preview: shows one local file full screen under a bar with its
// name and a "完成" button that dismisses it. Pictures are scaled to the
// width, texts (UTF-8) shown read-only, PDF documents paged through; any
// other kind says that it cannot be shown and offers to hand the file to the
// desktop's default application for it. The kind is judged by the file's
// content, not its name; a picture is decoded off the main thread.
class PreviewController : public ViewController {
    Q_OBJECT
public:
    enum class Kind { None, Image, Text, Pdf, Unsupported };

    PreviewController();
    ~PreviewController() override;

    void setDataSource(PreviewControllerDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(PreviewControllerDelegate* delegate) { delegate_ = delegate; }
    int currentPreviewItemIndex() const { return currentIndex_; }
    void setCurrentPreviewItemIndex(int index);
    // Asks the data source again and shows the current item.
    void reloadData();

    // What is shown: the file and how it was judged. A picture is decoded
    // off the main thread: the kind is Image meanwhile, and Unsupported once
    // it proves to be none (or one too large).
    QString shownPath() const { return shownPath_; }
    Kind shownKind() const { return shownKind_; }
    // Whether the picture shown has been decoded and is in view; until it
    // is, a turning sign over the picture's place says it is coming.
    bool isPictureReady() const { return pictureReady_; }
    ActivityIndicatorView* loadingIndicator() const;
    QWidget* contentView() const { return content_; }
    Button* doneButton() const { return done_; }
    // What a file that cannot be shown offers: the line that says so and
    // "用其他应用打开"; null while a file is shown.
    Label* messageLabel() const { return message_; }
    Button* openElsewhereButton() const { return openElsewhere_; }
    // Hands the shown file to the desktop's application for its kind; the
    // message then says that the file is being opened, or that no
    // application opens it.
    void openElsewhere();

    // Where openElsewhere() hands the file's address: the desktop's opener
    // (DesktopOpener) by default, answering whether an application took it;
    // tests put their own. An empty opener restores the desktop's.
    using FileOpener = std::function<void(const QUrl& file, QObject* context, std::function<void(bool taken)> answer)>;
    static void setFileOpener(FileOpener opener);
    // The preview shown last in this process, while it exists.
    static PreviewController* lastShown();

    // How a file would be shown.
    static Kind kindOfFile(const QString& path);
    static QString kindName(Kind kind);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void show(const QString& path);
    void decodePicture(const QString& path);
    void pictureDecoded(const QString& path, const QImage& image);
    QWidget* makeCannotShowView(QWidget* parent, bool canHandOver);
    void done();

    WeakDelegate<PreviewControllerDataSource> dataSource_;
    WeakDelegate<PreviewControllerDelegate> delegate_;
    int currentIndex_ = 0;
    QString shownPath_;
    Kind shownKind_ = Kind::None;
    quint64 shownCount_ = 0; // files shown so far: a late decode of an earlier one is dropped
    bool pictureReady_ = false;
    Label* titleLabel_ = nullptr;
    Button* done_ = nullptr;
    QWidget* content_ = nullptr;
    Label* message_ = nullptr;
    Button* openElsewhere_ = nullptr;
};

} // namespace plat
