/*
 * Shows the feed as a table under a header with background, head picture and name; myType_ "1"
 * titles it as one person's feed. Requests for the list go through sendListRequest; the newest
 * answer fills dynlist_, from which cells are built and wired to this screen's handlers. Two
 * states outlast a call: backview, the overlay laid over the table while a comment is typed, and
 * curplay, the voice button that animates. Openers set userimid_, myType_ and the flags before
 * pushing, because appearing reads them. Late replies reach the screen through a QPointer, as it
 * may be gone.
 */
#include "feed/dongtaiTableViewController.h"

#include "feed/DongtaiPublishViewController.h"
#include "feed/FeedLog.h"
#include "feed/GGFullscreenImageViewController.h"
#include "feed/HomeworkClient.h"
#include "feed/audioPlayButton.h"

#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/PushOpenedScreen.h"
#include "app/screens/SpeCommonTableView.h"
#include "app/screens/basenavigationViewController.h"

#include "services/SpeHttpClicent.h"
#include "services/ZuruVidaru.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TextView.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

namespace {

// What a row's height depends on: equal keys, equal heights.
QByteArray heightKey(const dynamicmsg& item)
{
    QString key = item.content;
    key += QChar(0x1f);
    key += item.image_attachment.isEmpty() ? QLatin1Char('0') : QLatin1Char('1');
    key += item.audio_attachment.isEmpty() ? QLatin1Char('0') : QLatin1Char('1');
    // Each name and text gets a control character in front, which keeps neighbours apart: likes by
    // "ab" and "c" would otherwise give the same key as likes by "a" and "bc".
    for (const praisemsg& like : item.praiselist) {
        key += QChar(0x1e);
        key += like.sender_nickname;
    }
    for (const commentmsg& comment : item.commentlist) {
        key += QChar(0x1d);
        key += comment.sender_nickname;
        key += QChar(0x1c);
        key += comment.content;
    }
    return key.toUtf8();
}

// Decides in buildHeader where the pictures come from: by address after a launch from a push,
// otherwise from those globinfo holds since sign-in.
bool launchedFromPush()
{
    return plat::UserDefaults::standard().stringForKey(QString::fromLatin1(KEY_LAUNCH_FROM_PUSH)) == QLatin1String("1");
}

// The header's background where the user has none (or it has not come):
// a deep blue that the white name stays readable on.
QPixmap plainHeaderBackground(QSize size)
{
    // The canvas has two pixels to a point: a size of 320 x 180 gives 640 x 360 pixels. With the
    // ratio set on the pixmap, the painter still works in points.
    constexpr qreal ratio = 2.0;
    QPixmap canvas(size * ratio);
    canvas.setDevicePixelRatio(ratio);
    QPainter painter(&canvas);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(35, 150, 215));
    gradient.setColorAt(1, QColor(20, 90, 150));
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    // Painting has to end before the pixmap is handed out; it must not be copied while a painter
    // is active on it.
    painter.end();
    return canvas;
}

plat::BarButtonItem* barButton(const QString& picture, std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(picture));
    button->addTarget(std::move(action));
    return new plat::BarButtonItem(button);
}

} // namespace

dongtaiTableViewController::dongtaiTableViewController()
{
    // Made in one step so every opener can simply create it; nothing
    // derives from this screen, so the view loads with its own hooks.
    initWithStyle(plat::TableViewStyle::Plain, true, true, false);
    // The handler holds a bare this, which is valid only because the destructor removes the
    // observer.
    plat::NotificationCenter::defaultCenter().addObserver(this, dongtaiTableViewCell::kReloadNotification,
                                                          [this](const plat::Notification&) { reloaddongtaipage(); });
}

dongtaiTableViewController::~dongtaiTableViewController()
{
    // Covers the observer for changed pictures as well, which buildHeader may have added.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    // The player is shared. Another screen may have become its delegate since, and that one must
    // stay.
    if (PlayerManager::sharedManager()->delegate() == this)
        PlayerManager::sharedManager()->setDelegate(nullptr);
    // The overlay is made without a parent. backview is null if it has already been destroyed, and
    // deleting null does nothing.
    delete backview.data();
}

void dongtaiTableViewController::viewDidLoad()
{
    // The base goes first: the lines below already use the table and the bar background it
    // provides.
    SpeRefreshAndLoadViewController::viewDidLoad();
    // This screen uses the navigation bar, not the base screen's own.
    if (navigationBG)
        navigationBG->hide();
    navigationItem()->setLeftBarButtonItem(barButton(QStringLiteral("title_btn_back"), [this] { onBack(); }));
    navigationItem()->setRightBarButtonItem(barButton(QStringLiteral("title_btn_add_album"), [this] { onUP(); }));
    const QRect screen = plat::screenBounds();
    tableView->setFrame(QRect(0, 0, screen.width(), screen.height() - 64));
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::SingleLine);
    // cellForRowAtIndexPath casts a dequeued cell to dongtaiTableViewCell without a check, so this
    // factory must make no other type under that identifier.
    tableView->registerCellFactory(dongtaiTableViewCell::kReuseIdentifier, [] { return new dongtaiTableViewCell(); });
    // An invisible field without size; hidepinglunkeyboard moves the focus through it to close the
    // keyboard.
    testView = new plat::TextView(QRect(0, 0, 0, 0), view());
    buildHeader();
    tableView->setTableFooterView(new plat::View(QRect(0, 0, screen.width(), 1)));
}

// The background takes the upper 180 of 210 points, and the head picture, from 145 to 190, hangs
// 10 points over its lower edge. The name ends 8 points left of the head: on a width of 320 that
// is at 260 - 8 = 252.
void dongtaiTableViewController::buildHeader()
{
    const int width = plat::screenBounds().width();
    auto* header = new plat::View(QRect(0, 0, width, 210));
    header->setBackgroundColor(plat::Color::white());
    const globinfo& info = globinfo::getInstance();
    const bool fromPush = launchedFromPush();

    auto* background = new plat::RemoteImageView(QRect(0, 0, width, 180), header);
    background->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    background->setPlaceholderImage(plainHeaderBackground(background->size()));
    if (fromPush)
        background->setImageURL(QUrl(info.personal_center_bg_url()));
    background->setUserInteractionEnabled(true);
    background->setLongPressHandler([this](const QPoint&) { editPortrait(); }, 500);
    bgimage = background;

    auto* head = new plat::RemoteImageView(QRect(width - 60, 145, 45, 45), header);
    head->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    head->setClipsToBounds(true);
    head->setBorder(2, plat::Color::white());
    head->setPlaceholderImage(plat::Image::named(QStringLiteral("avatar_0.png")));
    if (fromPush)
        head->setImageURL(QUrl(info.headimageurl_mid()));
    head->setUserInteractionEnabled(true);
    // The flag is read at the tap and not while building, since openers set it only after the
    // constructor has run.
    head->addTapHandler([this] {
        if (!isLogoimage_)
            gotoselfdongtai();
    });
    logoimage = head;

    nameLabel = new plat::Label(QRect(0, 150, head->frame().left() - 8, 21), header);
    nameLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameLabel->setTextColor(plat::Color::white());
    nameLabel->setFont(plat::Font::boldSystemFont(15));
    nameLabel->setText(info.name());
    tableView->setTableHeaderView(header);
    // Pictures held by globinfo can change while the screen is up, so they are shown now and again
    // after each change. After a launch from a push the addresses above do this work.
    if (!fromPush) {
        showSignInPictures();
        // The sign-in pictures may still be on their way.
        plat::NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(globinfo::kPicturesChanged),
            [this](const plat::Notification&) { showSignInPictures(); });
    }
}

// Can run at any time and repeatedly: the casts give null while there is no header picture, and a
// picture globinfo lacks is replaced by the placeholder.
void dongtaiTableViewController::showSignInPictures()
{
    const globinfo& info = globinfo::getInstance();
    if (auto* background = qobject_cast<plat::RemoteImageView*>(bgimage))
        background->setPicture(info.bgimage().isNull() ? background->placeholderImage() : info.bgimage());
    if (auto* head = qobject_cast<plat::RemoteImageView*>(logoimage))
        head->setPicture(info.logoimage().isNull() ? head->placeholderImage() : info.logoimage());
}

void dongtaiTableViewController::viewWillAppear(bool animated)
{
    SpeRefreshAndLoadViewController::viewWillAppear(animated);
    setTitle(myType_ == QLatin1String("1") ? QStringLiteral("个人动态") : QStringLiteral("班级动态"));
    // Set on each appearance because isLogoimage_ may have been set after the header was built.
    if (logoimage)
        logoimage->setUserInteractionEnabled(!isLogoimage_);
}

void dongtaiTableViewController::viewDidAppear(bool animated)
{
    SpeRefreshAndLoadViewController::viewDidAppear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
    // Loads the list on each appearance, the first included, so that changes made while another
    // screen was on top come in.
    reloaddongtaipage();
}

void dongtaiTableViewController::viewWillDisappear(bool animated)
{
    SpeRefreshAndLoadViewController::viewWillDisappear(animated);
    stopPlaying();
    removeOverlay();
}

// The player is shared, so it is stopped only while this screen is its delegate. The delegate is
// compared again after the stop, so one that changed meanwhile is left alone. The button's
// animation is separate from the sound and ends in either case.
void dongtaiTableViewController::stopPlaying()
{
    PlayerManager* player = PlayerManager::sharedManager();
    if (player->delegate() == this)
        player->stopPlaying();
    if (player->delegate() == this)
        player->setDelegate(nullptr);
    if (curplay)
        curplay->stopplay();
}

void dongtaiTableViewController::requestData(bool isRefresh)
{
    if (isRefresh)
        headerRereshing();
    else
        footerRereshing();
}

void dongtaiTableViewController::headerRereshing()
{
    sendListRequest(Request::PullDown);
}

void dongtaiTableViewController::footerRereshing()
{
    sendListRequest(Request::PullUp);
}

// Runs on kReloadNotification and on each appearance. The overlay and any open input go first,
// because the reload may replace the cells they belong to.
void dongtaiTableViewController::reloaddongtaipage()
{
    removeOverlay();
    if (tableView)
        tableView->endEditing(true);
    sendListRequest(Request::Reload);
}

void dongtaiTableViewController::sendListRequest(Request kind)
{
    // Further items are fetched by asking for a longer list: with pageCount_ at 2 a pull up raises
    // it to 3 and asks for 3 * kPageSize. A reload uses the same count without raising it, so
    // after a comment the list keeps its length. A pull down asks for one page size.
    if (kind == Request::PullUp)
        ++pageCount_;
    const int size = kind == Request::PullDown ? kPageSize : kPageSize * pageCount_;
    QPointer<dongtaiTableViewController> guard(this);
    // Shared by all outcomes, since a pull's indicator must stop whether the answer is used,
    // outdated or a failure. Only the indicator of its own kind is ended; a reload has none.
    auto endIndicator = [guard, kind] {
        if (!guard || !guard->tableView)
            return;
        if (kind == Request::PullDown && guard->tableView->_header)
            guard->tableView->_header->endRefreshing();
        if (kind == Request::PullUp && guard->tableView->_footer)
            guard->tableView->_footer->endRefreshing();
    };
    // Pulls, a reload after a comment or a deletion: only the answer to the
    // newest request is shown; an earlier one answered late ends its pull.
    const quint64 ticket = listAsked_.ask();
    // Both handlers copy the guard, the indicator block and the ticket, so they depend on nothing
    // that ends with this call.
    SpeHttpClicent::sharedClient().getDynamicListMsgid(
        QStringLiteral("0"), QString::number(size), QStringLiteral("20"), myType_, userimid_,
        [guard, endIndicator, ticket](const QVariant& reply) {
            if (!guard)
                return;
            if (!guard->listAsked_.answered(ticket)) {
                endIndicator();
                return;
            }
            // A refused reply keeps what the list shows, for every kind of request.
            if (guard->synmsg(reply)) {
                // The failure notice goes only with an accepted reply; the table then reads its
                // rows anew from dynlist_.
                LoadFailureNotice::clear(guard->tableView);
                guard->tableView->reloadData();
            }
            endIndicator();
        },
        [guard, endIndicator, ticket](const QVariant&, const plat::HttpError& error) {
            // Logged before the guard is tested, as it needs nothing from the screen. An outdated
            // failure is logged too but shows no notice.
            qCInfo(lcFeed).noquote() << "feed list failed:" << error.code << error.description;
            endIndicator();
            if (guard && guard->listAsked_.answered(ticket))
                LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), guard->view(),
                                        guard->dynlist_.isEmpty() ? guard->tableView : nullptr);
        });
}

bool dongtaiTableViewController::synmsg(const QVariant& reply)
{
    return dynamicmsg::synmsg(reply, dynlist_);
}

int dongtaiTableViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(dynlist_.size());
}

qreal dongtaiTableViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // The table may still ask for a row of a longer former list; such a row has no height.
    if (indexPath.row < 0 || indexPath.row >= dynlist_.size())
        return 0;
    const dynamicmsg& item = dynlist_[indexPath.row];
    const QByteArray key = heightKey(item);
    // Heights stay stored across reloads, so an item that comes back unchanged is not measured
    // again. measuredHeights_ counts the items that had to be.
    auto found = heights_.constFind(key);
    if (found != heights_.constEnd())
        return *found;
    ++measuredHeights_;
    const int height = dongtaiTableViewCell::heightForItem(item);
    heights_.insert(key, height);
    return height;
}

// The cell is filled before anything is connected, since initwithData makes new buttons each time;
// targets set earlier would sit on removed ones. The handlers keep the item's own values (id,
// sender, picture list) and not the row, because a reload can put another item there while the
// cell is still shown.
plat::TableViewCell* dongtaiTableViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                       const plat::IndexPath& indexPath)
{
    auto* cell = static_cast<dongtaiTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(dongtaiTableViewCell::kReuseIdentifier, indexPath));
    // A copy, so it outlives a change of dynlist_; a row past the end gives an empty item and no
    // invalid access.
    const dynamicmsg item = dynlist_.value(indexPath.row);
    cell->initwithData(item);
    cell->setDelegate(this);
    QPointer<dongtaiTableViewController> guard(this);
    for (plat::Button* picture : cell->imagebuttonlist) {
        const int index = picture->imageView()->tag();
        const QString pictures = item.image_attachment;
        picture->addTarget([guard, pictures, index] {
            if (guard)
                guard->openbigimage(pictures, index);
        });
    }
    for (audioPlayButton* voice : cell->audiobuttonlist) {
        // A refill of the cell can destroy the button, hence the guard on it besides the one on
        // the screen.
        QPointer<audioPlayButton> button(voice);
        voice->addTarget([guard, button] {
            if (guard && button)
                guard->playAudio(button);
        });
    }
    const qint32 dynid = item.dynid;
    cell->deleteButton->addTarget([guard, dynid] {
        if (guard)
            guard->deleteDynamic(dynid);
    });
    QPointer<CommentButton> comment(cell->pinglun);
    cell->pinglun->addTarget([guard, comment] {
        if (guard && comment)
            guard->chataction(comment);
    });
    const QString sender = item.sender_id;
    cell->imagebutton->addTarget([guard, sender] {
        if (guard)
            guard->openotherdongtai(sender);
    });
    // In a person's feed, whose opener sets isImagebutton_, a tap on the sender does not open yet
    // another feed.
    cell->imagebutton->setUserInteractionEnabled(!isImagebutton_);
    return cell;
}

void dongtaiTableViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
}

// A screen presented alone after a push has nothing below it to pop to and is dismissed instead,
// which also clears the push flags. Otherwise the navigation controller goes back one screen.
void dongtaiTableViewController::onBack()
{
    removeOverlay();
    if (PushOpenedScreen::presentedAlone(this) && restorationIdentifier() == QLatin1String("RootController")) {
        PushOpenedScreen::dismissAndClearFlags(this);
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void dongtaiTableViewController::onUP()
{
    auto* publish = new DongtaiPublishViewController();
    presentViewController(new basenavigationViewController(publish), true);
}

// Opens the signed-in user's own feed. Both flags are set, so neither its header picture nor its
// senders open a further one.
void dongtaiTableViewController::gotoselfdongtai()
{
    auto* feed = new dongtaiTableViewController();
    feed->setUserimid(globinfo::getInstance().imuser_id());
    feed->setMyType(QStringLiteral("1"));
    feed->setIsLogoimage(true);
    feed->setIsImagebutton(true);
    feed->setHidesBottomBarWhenPushed(true);
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(feed, true);
}

void dongtaiTableViewController::openotherdongtai(const QString& senderId)
{
    auto* feed = new dongtaiTableViewController();
    feed->setUserimid(senderId);
    feed->setMyType(QStringLiteral("1"));
    feed->setIsImagebutton(true);
    // Passed on from this screen: where the header picture opened nothing, it opens nothing in the
    // next feed either.
    feed->setIsLogoimage(isLogoimage_);
    feed->setHidesBottomBarWhenPushed(true);
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(feed, true);
}

void dongtaiTableViewController::openbigimage(const QString& imageAttachment, int index)
{
    // The list must be split just as the cell splits it, since index is a position in the cell's
    // list: in "a,b,c" index 2 is c.
    auto* pager = new GGFullscreenImageViewController(imageAttachment.split(QLatin1Char(',')));
    pager->setIndex(index);
    presentViewController(pager, true);
}

// Nothing changes until the clip is stored: the former clip plays on during the download. Only
// then is the player taken over and the animation moved to the new button.
void dongtaiTableViewController::playAudio(audioPlayButton* button)
{
    QPointer<dongtaiTableViewController> guard(this);
    QPointer<audioPlayButton> tapped(button);
    HomeworkClient::sharedClient().downloadSPX(
        button->audiourl(),
        [guard, tapped](const QString& path) {
            if (!guard)
                return;
            PlayerManager* player = PlayerManager::sharedManager();
            player->stopPlaying();
            player->setDelegate(nullptr);
            // The old button is stilled before curplay is replaced; afterwards nothing would point
            // to it and it would animate on.
            if (guard->curplay)
                guard->curplay->stopplay();
            guard->curplay = tapped;
            player->playAudioWithFileName(path, guard);
            // The tapped button may have gone with a refill of its cell. The clip is played all
            // the same, without an animation.
            if (tapped)
                tapped->startplay();
        },
        [](const plat::HttpError&) {});
}

void dongtaiTableViewController::playingStoped()
{
    // The player may report the end from its own thread.
    QPointer<dongtaiTableViewController> guard(this);
    plat::mainQueue().async([guard] {
        if (!guard)
            return;
        // Widgets may be touched on the main thread only, so curplay is used here and not in the
        // player's call.
        if (guard->curplay)
            guard->curplay->stopplay();
        guard->curplay = nullptr;
    });
}

void dongtaiTableViewController::deleteDynamic(qint32 dynid)
{
    QPointer<dongtaiTableViewController> guard(this);
    plat::AlertView::show(QStringLiteral("删除该动态？"), QString(), QStringLiteral("取消"), {QStringLiteral("确定")},
                          [guard, dynid](int index) {
                              // Index 1 is the confirming button; any other answer, cancelling
                              // included, deletes nothing. The guard is tested again in the reply,
                              // as the screen can close between the two.
                              if (index != 1 || !guard)
                                  return;
                              SpeHttpClicent::sharedClient().deleteDynamicId(
                                  QString::number(dynid),
                                  [guard](const QVariant& reply) {
                                      if (!guard || plat::intValue(plat::valueForKey(reply, "result")) != 1)
                                          return;
                                      GlowboxHelper::showMsg(QStringLiteral("删除成功"), guard->view());
                                      guard->headerRereshing();
                                  },
                                  [](const QVariant&, const plat::HttpError&) {});
                          });
}

void dongtaiTableViewController::chataction(CommentButton* button)
{
    // backview remembers a single overlay, so an earlier one has to go before the next is made.
    removeOverlay();
    auto* overlay =
        new plat::Button(QRect(QPoint(0, 0), tableView->contentSize().expandedTo(tableView->size())), nullptr);
    overlay->setBackgroundColor(plat::Color::clear());
    QPointer<dongtaiTableViewController> guard(this);
    overlay->addTarget([guard] {
        if (guard)
            guard->hidepinglunkeyboard();
    });
    tableView->addSubview(overlay);
    overlay->show();
    overlay->raise();
    backview = overlay;
    button->raise();
    // Comes last: giving the button the focus opens its comment input, and by then the overlay has
    // to be in place.
    button->becomeFirstResponder();
}

void dongtaiTableViewController::removeOverlay()
{
    // Callers need not know whether an overlay is open; without one this does nothing.
    if (backview) {
        plat::View::removeFromSuperview(backview);
        backview = nullptr;
    }
}

// Closes the keyboard without knowing which comment button opened it: testView takes the focus
// away from it and gives it up in a later turn of the event loop. Dropping it at once could come
// before the change of focus has been carried out.
void dongtaiTableViewController::hidepinglunkeyboard()
{
    removeOverlay();
    if (!testView)
        return;
    testView->becomeFirstResponder();
    QPointer<plat::TextView> field(testView);
    plat::after(
        0,
        [field] {
            if (field)
                field->resignFirstResponder();
        },
        this);
}

// Called by a cell's sendmsg, before the text is checked or sent.
void dongtaiTableViewController::onClickedSendButton()
{
    hidepinglunkeyboard();
}

void dongtaiTableViewController::editPortrait()
{
    auto* sheet = new plat::ActionSheet(QStringLiteral("设置背景图片"), nullptr, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("拍照"), QStringLiteral("从相册中选取")});
    QPointer<dongtaiTableViewController> guard(this);
    // The index follows the order of the two choices: 0 takes a photo, 1 picks from the album, and
    // anything else closes the sheet without effect.
    sheet->setClickedHandler([guard](int index) {
        if (!guard)
            return;
        if (index == 0)
            guard->choosePicture(plat::ImagePickerController::SourceType::Camera);
        else if (index == 1)
            guard->choosePicture(plat::ImagePickerController::SourceType::PhotoLibrary);
    });
    sheet->showInView(view());
}

void dongtaiTableViewController::choosePicture(plat::ImagePickerController::SourceType source)
{
    using Picker = plat::ImagePickerController;
    // Each condition is checked before a picker is made, so a device without the source, or with a
    // camera that takes no still pictures, simply shows nothing.
    if (!Picker::isSourceTypeAvailable(source))
        return;
    if (source == Picker::SourceType::Camera
        && !Picker::availableMediaTypesForSourceType(source).contains(QString::fromLatin1(Picker::MediaTypeImage)))
        return;
    auto* picker = new Picker();
    picker->setSourceType(source);
    if (source == Picker::SourceType::Camera && Picker::isCameraDeviceAvailable(Picker::CameraDevice::Front))
        picker->setCameraDevice(Picker::CameraDevice::Front);
    picker->setMediaTypes({QString::fromLatin1(Picker::MediaTypeImage)});
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void dongtaiTableViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker,
                                                               const QVariantMap& info)
{
    // The picker may deliver a QImage or a QPixmap; the second is tried when the first gives a
    // null image.
    QImage picture = info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
    if (picture.isNull())
        picture =
            info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QPixmap>().toImage();
    QPointer<dongtaiTableViewController> guard(this);
    // The cropper is presented only after the picker has closed, since this screen presents one at
    // a time. The picture is copied into the block because info is gone by then.
    picker->dismissViewControllerAnimated(true, [guard, picture] {
        if (!guard || picture.isNull())
            return;
        QImage scaled = picture;
        // The width alone decides whether to scale. A picture of 1280 x 960 becomes 853 x 640, one
        // of 960 x 1280 becomes 640 x 853, and one 600 wide stays as it is.
        if (picture.width() >= 640) {
            // The shorter side becomes 640.
            scaled = picture.width() <= picture.height() ? picture.scaledToWidth(640, Qt::SmoothTransformation)
                                                         : picture.scaledToHeight(640, Qt::SmoothTransformation);
        }
        const QRect screen = plat::screenBounds();
        // The crop area spans the screen's width and is 180 high, the same shape as the header's
        // background. On a screen 568 high it runs from 194 to 374.
        auto* cropper =
            new plat::ImageCropperViewController(scaled, QRect(0, screen.height() / 2 - 90, screen.width(), 180), 3);
        cropper->setDelegate(guard);
        guard->presentViewController(cropper, true);
    });
}

void dongtaiTableViewController::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    picker->dismissViewControllerAnimated(true);
}

void dongtaiTableViewController::imageCropperDidCancel(plat::ImageCropperViewController* cropper)
{
    cropper->dismissViewControllerAnimated(true);
}

// The cropper closes at once and the upload goes on behind it. The header changes only after the
// server has accepted the picture, so a refusal leaves the old one.
void dongtaiTableViewController::didFinished(plat::ImageCropperViewController* cropper, const QImage& editedImage)
{
    cropper->dismissViewControllerAnimated(true);
    QPointer<dongtaiTableViewController> guard(this);
    ZuruVidaru::sharedClient().upback(
        editedImage, [guard, editedImage](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (error || !guard)
                return;
            // The server's text is shown for acceptance and refusal alike. Here code 0 means
            // accepted, unlike the result of 1 in the other replies.
            GlowboxHelper::showMsg(plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))), guard->view());
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("code"))) != 0)
                return;
            const QPixmap picture = QPixmap::fromImage(editedImage);
            // Kept in globinfo too, from where showSignInPictures of this and later feeds takes
            // the background.
            globinfo::getInstance().setBgimage(picture);
            if (guard->bgimage)
                guard->bgimage->setImage(picture);
            // Headers filled by address could otherwise get the former background from the
            // pictures held in memory.
            plat::ImageDownloader::shared().clearMemory();
        });
}
