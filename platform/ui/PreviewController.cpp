/*
 * Shows one file at a time under a title bar, as a picture, text, PDF pages or a message that it
 * cannot be shown. reloadData() asks the data source for the current item and hands its path to
 * show(), which drops the old content, sorts the file by its content and builds the new widget.
 * Pictures are decoded off the main thread and arrive later in pictureDecoded(). shownCount_ ties
 * each decode to the file it was started for, so a late result for an earlier file is dropped.
 * What cannot be shown can be handed to another application if it is a file.
 */
#include "platform/ui/PreviewController.h"

#include "platform/ui/ActivityIndicatorView.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/PluginLoader.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PdfViewFactory.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/View.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace plat {

namespace {

constexpr int kBarHeight = 44;
// A text preview shows the start of a long file only.
constexpr qint64 kMostText = 2 * 1024 * 1024;

// One opener for the whole process, shared by all controllers; setFileOpener() replaces it through
// this reference.
PreviewController::FileOpener& fileOpener()
{
    static PreviewController::FileOpener opener = &DesktopOpener::open;
    return opener;
}

// Holds the controller without owning it: the pointer reads null once the controller is deleted.
QPointer<PreviewController>& lastShownPreview()
{
    static QPointer<PreviewController> last;
    return last;
}

// A picture scaled to the width of its area, scrolled when taller, a strip
// thick enough to be seen and scrolled along; black until the picture is set.
class PictureArea : public QScrollArea {
public:
    explicit PictureArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        label_ = new QLabel;
        label_->setAlignment(Qt::AlignCenter);
        setWidget(label_);
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background: black;"));
        // A large photo takes a while to decode: a turning sign says it
        // comes until it does.
        loading_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
        loading_->startAnimating();
    }

    ActivityIndicatorView* loading() const { return loading_; }

    // Keeps the picture at the size it came in, so each later fit() scales from it and repeated
    // resizes do not add blur.
    void setImage(const QImage& image)
    {
        image_ = image;
        loading_->stopAnimating();
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // The sign is a child of the area and not of the scrolled label, so it has to be centred
        // again by hand at every resize.
        loading_->move((width() - loading_->width()) / 2, (height() - loading_->height()) / 2);
        loading_->raise();
        fit();
    }

private:
    void fit()
    {
        const int width = viewport()->width();
        if (width <= 0 || image_.isNull())
            return;
        // Only a picture wider than the area is shrunk: 3600x2400 in a width of 360 becomes
        // 360x240, while one 200 wide keeps its size.
        QSizeF fitted = image_.size();
        if (image_.width() > width)
            fitted = QSizeF(width, qreal(image_.height()) * width / image_.width());
        const QSize shown = ImageView::thickEnough(fitted).toSize();
        const QImage scaled =
            shown == image_.size() ? image_ : image_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        label_->setPixmap(QPixmap::fromImage(scaled));
        // Only a strip longer than the width is scrolled along, its bar
        // taking from the height.
        const bool along = scaled.width() > width;
        // When the horizontal bar is about to appear, the viewport still has its full height.
        // Taking the bar's height off now keeps the label from being taller than the space left,
        // which would bring up a vertical bar too.
        int height = viewport()->height();
        if (along && !horizontalScrollBar()->isVisible())
            height -= horizontalScrollBar()->sizeHint().height();
        setHorizontalScrollBarPolicy(along ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // The label fills at least the whole area so that its centre alignment works: a 360x240
        // picture in a 360x600 viewport sits in a 360x600 label.
        label_->resize(std::max(width, scaled.width()), std::max(scaled.height(), height));
    }

    QImage image_;
    QLabel* label_ = nullptr;
    ActivityIndicatorView* loading_ = nullptr;
};

} // namespace

PreviewController::PreviewController() = default;

PreviewController::~PreviewController() = default;

PreviewController* PreviewController::lastShown()
{
    return lastShownPreview().data();
}

void PreviewController::setFileOpener(FileOpener opener)
{
    // An empty opener puts the default back, so the stored one can be called without a check.
    fileOpener() = opener ? std::move(opener) : &DesktopOpener::open;
}

void PreviewController::setCurrentPreviewItemIndex(int index)
{
    // The index is not checked here; reloadData() deals with one out of range. Before the view is
    // loaded it is just kept, and viewDidLoad() shows it.
    currentIndex_ = index;
    if (isViewLoaded())
        reloadData();
}

PreviewController::Kind PreviewController::kindOfFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return Kind::Unsupported;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Unsupported;
    // The content decides before the name does: a picture named .txt is still an image. peek()
    // leaves the bytes in the file, and the first 4096 are enough for these tests.
    const QByteArray head = file.peek(4096);
    if (PictureDecoder::isPicture(head))
        return Kind::Image;
    if (head.startsWith("%PDF-"))
        return Kind::Pdf;
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, head);
    // A zero byte marks the file as binary whatever its name says. This also turns away UTF-16
    // text with plain Latin letters, which the UTF-8 decoder in show() could not read.
    if (type.inherits(QStringLiteral("text/plain")) && !head.contains('\0'))
        return Kind::Text;
    return Kind::Unsupported;
}

QString PreviewController::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Image:
        return QStringLiteral("image");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Pdf:
        return QStringLiteral("pdf");
    case Kind::Unsupported:
        return QStringLiteral("unsupported");
    case Kind::None:
        break;
    }
    return QStringLiteral("none");
}

void PreviewController::viewDidLoad()
{
    View* root = view();
    root->setBackgroundColor(Color::white());
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new View(root);
    bar->setFixedHeight(kBarHeight);
    bar->setBackgroundColor(Color::rgb(247, 247, 247));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 6, 0);
    titleLabel_ = new Label(bar);
    titleLabel_->setFont(Font::boldSystemFont(16));
    titleLabel_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    barLayout->addWidget(titleLabel_, 1);
    done_ = new Button(Button::Type::System, bar);
    done_->setTitle(QStringLiteral("完成"));
    done_->setFixedSize(50, 30);
    done_->addTarget([this] { done(); });
    barLayout->addWidget(done_);
    layout->addWidget(bar);
    // Comes last because show() writes to titleLabel_ and adds the content to the layout below the
    // bar.
    reloadData();
}

void PreviewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    lastShownPreview() = this;
}

void PreviewController::reloadData()
{
    if (!isViewLoaded())
        return;
    PreviewControllerDataSource* source = dataSource_.get();
    const int count = source ? source->numberOfPreviewItemsInPreviewController(this) : 0;
    // Without a source the count is 0 and every index ends here, so the source is not null further
    // down. The empty path gives the message without the button.
    if (currentIndex_ < 0 || currentIndex_ >= count) {
        show(QString());
        return;
    }
    const QUrl item = source->previewItemAtIndex(this, currentIndex_);
    // An address that is not a local file is treated like a missing item.
    show(item.isLocalFile() ? item.toLocalFile() : QString());
}

void PreviewController::show(const QString& path)
{
    // The message and the button are children of the content and go with it, so their pointers are
    // cleared in the same step.
    if (content_) {
        content_->deleteLater();
        content_ = nullptr;
        message_ = nullptr;
        openElsewhere_ = nullptr;
    }
    // Makes a picture decode still under way stale, also when the next file is not a picture.
    ++shownCount_;
    pictureReady_ = false;
    shownPath_ = path;
    shownKind_ = path.isEmpty() ? Kind::Unsupported : kindOfFile(path);
    titleLabel_->setText(QFileInfo(path).fileName());
    QWidget* root = view();
    switch (shownKind_) {
    case Kind::Image:
        content_ = new PictureArea(root);
        decodePicture(path);
        break;
    case Kind::Text: {
        QFile file(path);
        QString text;
        if (file.open(QIODevice::ReadOnly)) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            // The cut at 2 MiB may fall inside a multi-byte character; the decoder holds such an
            // incomplete end back instead of showing a wrong character.
            text = decoder(file.read(kMostText));
        }
        auto* edit = new QPlainTextEdit(root);
        edit->setReadOnly(true);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setFont(Font::systemFont(15));
        edit->setPlainText(text);
        content_ = edit;
        break;
    }
    case Kind::Pdf: {
        // The viewer is a plugin the first PDF loads (PdfViewFactory.h);
        // without it the file cannot be shown, as a broken one cannot.
        static PdfViewFactory* const viewer = loadPlugin<PdfViewFactory>(
            QStringLiteral("the PDF viewer"), "VARI_ZIDU_PDF_VIEW", QStringLiteral(VZ_PDF_VIEW_PLUGIN));
        // The static pointer is set once, so a failed load is not tried again in this process.
        // createView() gives null for a broken file, which leaves content_ null for the fallback
        // below.
        if (viewer && (content_ = viewer->createView(path, root)))
            break;
        shownKind_ = Kind::Unsupported;
        break;
    }
    case Kind::None:
    case Kind::Unsupported:
        break;
    }
    // Reached with no content by unsupported files and PDFs without a view. The button is offered
    // only when the path is an existing file.
    if (!content_)
        content_ = makeCannotShowView(root, QFileInfo(path).isFile());
    qCInfo(lcUi) << "preview" << kindName(shownKind_) << path;
    static_cast<QVBoxLayout*>(root->layout())->addWidget(content_, 1);
}

ActivityIndicatorView* PreviewController::loadingIndicator() const
{
    // PictureArea has no Q_OBJECT macro, so qobject_cast cannot tell it apart; other content gives
    // null.
    auto* area = dynamic_cast<PictureArea*>(content_);
    return area ? area->loading() : nullptr;
}

void PreviewController::decodePicture(const QString& path)
{
    // A picture from outside can take a while to decode: off the main
    // thread, shown when it is ready unless another file is shown by then.
    const quint64 shown = ++shownCount_;
    QPointer<PreviewController> self(this);
    // No cover size is asked for, only the limit on the long side, and the picture is turned
    // upright.
    PictureDecoder::decodeFileLater(path, {QSize(), PictureDecoder::ScreenSide, true},
                                    [self, path, shown](const QImage& image, PictureDecoder::Refusal) {
                                        // The check waits for the main thread, where show()
                                        // changes the count. If a picture was started at count 2
                                        // and a text file has since raised it to 3, the picture is
                                        // dropped.
                                        mainQueue().async([self, path, shown, image] {
                                            if (self && self->shownCount_ == shown)
                                                self->pictureDecoded(path, image);
                                        });
                                    });
}

void PreviewController::pictureDecoded(const QString& path, const QImage& image)
{
    if (!image.isNull()) {
        // The cast holds because the matching count means no show() has run since decodePicture(),
        // so the content is still the picture area.
        static_cast<PictureArea*>(content_)->setImage(image);
        pictureReady_ = true;
        return;
    }
    // The file looked like a picture but did not decode: the black area gives way to the message,
    // and the kind is corrected to match.
    content_->deleteLater();
    shownKind_ = Kind::Unsupported;
    content_ = makeCannotShowView(view(), QFileInfo(path).isFile());
    static_cast<QVBoxLayout*>(view()->layout())->addWidget(content_, 1);
    qCInfo(lcUi) << "preview" << kindName(shownKind_) << path;
}

// Sets message_ and, if the file can be handed over, openElsewhere_. It expects openElsewhere_ to
// be null on entry, as show() leaves it, since the layout below makes room for a button whenever
// the pointer is set.
QWidget* PreviewController::makeCannotShowView(QWidget* parent, bool canHandOver)
{
    auto* area = new View(parent);
    area->setBackgroundColor(Color::white());
    message_ = new Label(area);
    message_->setFont(Font::systemFont(15));
    message_->setTextColor(Color::gray());
    message_->setTextAlignment(Qt::AlignCenter);
    message_->setNumberOfLines(0);
    message_->setText(QStringLiteral("无法预览此文件"));
    if (canHandOver) {
        openElsewhere_ = new Button(Button::Type::System, area);
        openElsewhere_->setTitle(QStringLiteral("用其他应用打开"));
        openElsewhere_->titleLabel()->setFont(Font::systemFont(16));
        openElsewhere_->addTarget([this] { openElsewhere(); });
    }
    // The message in the middle (room for two lines), the button under it.
    QPointer<Label> message = message_;
    QPointer<Button> button = openElsewhere_;
    area->setLayoutHandler([area, message, button] {
        // The 52 stand for a gap of 16 and the button's 36. In an area 400 high the message starts
        // at 152 and the button at 212; without a button the message starts at 178.
        const int top = (area->height() - 44 - (button ? 52 : 0)) / 2;
        message->setFrame(QRect(20, top, area->width() - 40, 44));
        if (button)
            button->setFrame(QRect((area->width() - 160) / 2, top + 60, 160, 36));
    });
    return area;
}

void PreviewController::openElsewhere()
{
    if (!openElsewhere_ || shownPath_.isEmpty())
        return;
    // Made absolute, since a relative path would give a URL that another application cannot
    // resolve.
    const QUrl file = QUrl::fromLocalFile(QFileInfo(shownPath_).absoluteFilePath());
    QPointer<Label> message = message_;
    // The answer may come after another file is shown and the label is gone, so the label is held
    // by a guarded pointer.
    fileOpener()(file, message_, [message](bool taken) {
        // The application may take a while to show its window: the screen
        // says the file is on its way meanwhile.
        if (message)
            message->setText(taken ? QStringLiteral("正在用其他应用打开此文件…")
                                   : QStringLiteral("没有可以打开此文件的应用"));
    });
}

void PreviewController::done()
{
    QPointer<PreviewController> self(this);
    // The delegate hears of it only after the dismissal has finished, by which time the controller
    // may have been deleted.
    dismissViewControllerAnimated(true, [self] {
        if (self && self->delegate_)
            self->delegate_->previewControllerDidDismiss(self);
    });
}

} // namespace plat
