/*
 * Shows a pop-up that downloads one net-disk file and reports its progress. showInViewController()
 * turns away a bad name or a file already there, puts the panel over the window and starts the
 * transfer, whose callbacks lead to progressed() and finished(). The transfer is an object apart
 * from the panel, tied to it by weak pointers both ways, so either may go first. hide() detaches
 * and deletes the panel, while dismiss() merely takes it out of sight. fileSize has to be set
 * before the panel is shown, since the start of the download reads it.
 */
#include "netdisk/DownloadView.h"

#include "netdisk/NetDiskFiles.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/net/FileDownload.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

// Defined once here; the other net-disk screens declare the same category and log through it.
Q_LOGGING_CATEGORY(lcNetdisk, "netdisk")

namespace {

constexpr int kPanelWidth = 260;
constexpr int kPanelHeight = 140;
// One hour in milliseconds: 3600 * 1000 = 3,600,000.
constexpr int kTimeoutMs = 3600 * 1000;

} // namespace

DownloadView::DownloadView(const QString&, const QString& url, const QString& resourcename,
                           DownloadViewDelegate* delegate)
    : plat::View(nullptr)
    , urlStr(url)
    , resourceName(resourcename)
    , delegate_(delegate)
{
    setBackgroundColor(plat::Color::rgb(0, 0, 0, 0.45));
    addTapHandler([this] { dismiss(); });

    // Made at the origin; layoutSubviews() moves it to the middle once the view has a size.
    panel = new plat::View(QRect(0, 0, kPanelWidth, kPanelHeight), this);
    panel->setBackgroundColor(plat::Color::white());
    panel->setCornerRadius(8);
    panel->addTapHandler([] {}); // a tap on the panel is not one on the background

    auto* title = new plat::Label(QRect(15, 12, kPanelWidth - 30, 22), panel);
    title->setFont(plat::Font::boldSystemFont(15));
    title->setText(QStringLiteral("正在下载"));
    auto* name = new plat::Label(QRect(15, 36, kPanelWidth - 30, 18), panel);
    name->setFont(plat::Font::systemFont(12));
    name->setTextColor(plat::Color::gray());
    name->setText(resourceName);

    progressView = new plat::ProgressView(QRect(15, 64, kPanelWidth - 30, 6), panel);
    progressLabel = new plat::Label(QRect(15, 76, 80, 20), panel);
    progressLabel->setFont(plat::Font::systemFont(13));
    progressLabel->setText(QStringLiteral("0%"));
    Rate = new plat::Label(QRect(95, 76, kPanelWidth - 110, 20), panel);
    Rate->setFont(plat::Font::systemFont(13));
    Rate->setTextColor(plat::Color::darkGray());
    Rate->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* line = new plat::View(QRect(0, kPanelHeight - 40, kPanelWidth, 1), panel);
    line->setBackgroundColor(plat::Color::separator());
    cancelButton = new plat::Button(plat::Button::Type::System, panel);
    cancelButton->setFrame(QRect(0, kPanelHeight - 39, kPanelWidth, 39));
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->titleLabel()->setFont(plat::Font::systemFont(16));
    cancelButton->addTarget([this] { cancel(); });
}

DownloadView::~DownloadView() = default;

DownloadView* DownloadView::shownIn(QWidget* window)
{
    if (!window)
        return nullptr;
    // Panels are direct children of the window, so deeper widgets need no search. Going backwards
    // finds the later child first when several panels are there.
    const QList<DownloadView*> found = window->findChildren<DownloadView*>(Qt::FindDirectChildrenOnly);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (!(*it)->isHidden())
            return *it;
    }
    return nullptr;
}

void DownloadView::layoutSubviews()
{
    // Half of what is left over on either side: a 320 x 480 window puts the panel at (30, 170).
    panel->setFrame(QRect((width() - kPanelWidth) / 2, (height() - kPanelHeight) / 2, kPanelWidth, kPanelHeight));
}

// Whole units with the remainder dropped: 1536 gives "1 K", 1048575 still gives "1023 K", and
// 5767168 (five and a half times 1048576) gives "5 M".
QString DownloadView::getFileLength(qint64 bytes)
{
    if (bytes <= 1023)
        return QStringLiteral("%1 Bytes").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 K").arg(bytes / 1024);
    return QStringLiteral("%1 M").arg(bytes / 1048576);
}

void DownloadView::showMsg(const QString& text)
{
    if (viewcontroller)
        GlowboxHelper::showMsg(text, viewcontroller->view());
}

// Needs a controller whose view is already in a window. On both early returns the panel deletes
// itself without having been shown, so the caller must not keep the pointer.
void DownloadView::showInViewController(plat::ViewController* controller)
{
    viewcontroller = controller;
    if (!netdiskfiles::isPlainName(resourceName)) {
        // A name from the server that would leave the download folder.
        qCWarning(lcNetdisk) << "no safe local name for" << urlStr;
        showMsg(QStringLiteral("无效的下载链接"));
        deleteLater();
        return;
    }
    const QString path = netdiskfiles::downloadFolder() + QLatin1Char('/') + resourceName;
    if (QFileInfo::exists(path)) {
        showMsg(QStringLiteral("文件已存在"));
        deleteLater();
        return;
    }
    QWidget* over = controller->view()->window();
    // Taken before this panel becomes a child of the window, so the list holds just the panels
    // that were there earlier.
    const QList<DownloadView*> dismissed = over->findChildren<DownloadView*>(Qt::FindDirectChildrenOnly);
    setParent(over);
    setGeometry(over->rect());
    show();
    raise();
    beginDownload(path);
    // This panel follows the download now. It joined first, so the hidden
    // one's cancel lets go of its share only and the transfer goes on.
    for (DownloadView* other : dismissed) {
        if (other->isHidden() && other->urlStr == urlStr)
            other->cancel();
    }
}

void DownloadView::beginDownload(const QString& path)
{
    QDir().mkpath(netdiskfiles::downloadFolder());
    // The operation outlives the panel: closing the pop-up does not stop it.
    auto* download = new plat::FileDownload(QUrl(urlStr), path, true);
    download->setTimeoutInterval(kTimeoutMs);
    download->setKnownLength(fileSize);
    operation = download;
    // The transfer can outlast the panel, so the callbacks hold a weak pointer; a plain one would
    // dangle after cancel() or hide().
    QPointer<DownloadView> self(this);
    download->setProgress([self](qint64 soFar, qint64 expected) {
        if (self)
            self->progressed(soFar, expected);
    });
    // The transfer has no parent, so its completion disposes of it, even when the panel is gone.
    // Both handlers are set before start(), so no report can come too early for them.
    download->setCompletion([self, download](const std::optional<plat::HttpError>& error) {
        download->deleteLater();
        if (self)
            self->finished(!error, error ? error->description : QString());
    });
    download->start();
}

void DownloadView::progressed(qint64 soFar, qint64 expected)
{
    // Labels change only when their text does: the bar and texts follow
    // every chunk without costing the download a repaint each.
    QString percent;
    QString rate;
    // Without a known length there is no fraction: the bar stays as it is and the text gives just
    // the bytes received. With 524288 of 2097152 the fraction is 0.25 and the texts are "25%" and
    // "512 K/2 M".
    if (expected > 0) {
        const float fraction = float(soFar) / float(expected);
        progressView->setProgress(fraction);
        percent = QString::asprintf("%.0f%%", double(fraction * 100));
        rate = QStringLiteral("%1/%2").arg(getFileLength(soFar), getFileLength(expected));
    } else {
        percent = QString();
        rate = getFileLength(soFar);
    }
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        progressLabel->setText(percent);
    }
    if (rate != shownRate_) {
        shownRate_ = rate;
        Rate->setText(rate);
    }
}

void DownloadView::finished(bool ok, const QString& error)
{
    // Copied first because the panel closes before the messages are shown. The deletion in hide()
    // is deferred, so the delegate can still be handed this panel. The screen is held weakly and
    // tested after the delegate's call, which might have closed it.
    QPointer<plat::ViewController> screen = viewcontroller;
    DownloadViewDelegate* delegate = delegate_.get();
    hide();
    if (ok) {
        if (delegate)
            delegate->downloadViewCompleted(this);
        if (screen)
            GlowboxHelper::showMsg(QStringLiteral("下载成功"), screen->view());
    } else {
        if (screen)
            GlowboxHelper::showMsg(QStringLiteral("无效的下载链接"), screen->view());
        // The user sees one fixed text for whatever went wrong; the actual reason goes to the log
        // alone.
        qCWarning(lcNetdisk).noquote() << "Error:" << error;
    }
}

// Detaching takes the panel out of the window's children at once, so shownIn() no longer meets it.
// The deletion waits for the event loop, which lets finished() and cancel() go on using the
// object. The base method is named in full, as a plain hide() would call this one again.
void DownloadView::hide()
{
    plat::View::hide();
    setParent(nullptr);
    deleteLater();
}

void DownloadView::dismiss()
{
    // Stays a hidden child of the window until its download ends.
    plat::View::hide();
}

// Also called by a newer panel for the same address on the hidden one it replaces. The operation
// pointer is empty before a download began and after its object was deleted; then just the panel
// closes.
void DownloadView::cancel()
{
    if (operation) {
        operation->pause();
        operation->deleteLater();
    }
    hide();
}
