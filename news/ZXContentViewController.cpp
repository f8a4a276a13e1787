/*
 * Shows one article in a scroll view: title, date, an optional picture and the text, stacked by
 * computed frames. `viewDidLoad` fills in what `dict_` already holds, fits the title and calls
 * `reloadData`, whose reply `showArticle` puts on screen. `refreshContent` then places the text
 * and sets the scrollable height. Picture and text are both positioned from the lower line,
 * `sep1_`, so whatever moves that line must run before they are placed.
 */
#include "news/ZXContentViewController.h"

#include "news/ZXHTTPClient.h"

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/FAUtil.h"
#include "app/screens/SystemVersion.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

#include <QUrl>

namespace {

// A picture's height of 200 and a gap of 10.
constexpr int kPictureStep = 210;

// A reply's text field; another kind of value counts as none.
QString textOf(const QVariant& reply, const QString& key)
{
    const QVariant value = plat::valueForKey(reply, key);
    return plat::isText(value) ? value.toString() : QString();
}

plat::View* line(const QRect& frame, QWidget* parent)
{
    auto* view = new plat::View(frame, parent);
    view->setBackgroundColor(plat::Color::rgb(220, 220, 220));
    return view;
}

} // namespace

ZXContentViewController::ZXContentViewController()
{
    setTitle(QStringLiteral("详情"));
}

void ZXContentViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    view()->setBackgroundColor(plat::Color::white());
    const int width = view()->width();
    const int bottom = plat::screenBounds().height() == 568 ? 568 : 480;
    const int top = SystemVersion::isNewSystem() ? 64 : 44;

    // On a 568 high screen with a `top` of 64 this is 568 - 64 - 49 = 455 high.
    scrollView_ = new plat::ScrollView(QRect(0, 0, width, bottom - top - 49), view());
    scrollView_->setBackgroundColor(plat::Color::white());
    view()->sendSubviewToBack(scrollView_);

    titleLabel_ = new plat::Label(QRect(10, 10, width - 20, 30), scrollView_);
    titleLabel_->setFont(plat::Font::boldSystemFont(19));
    titleLabel_->setTextColor(plat::Color::rgb(40, 40, 40));
    separator_ = line(QRect(10, 44, width - 20, 1), scrollView_);
    dateLabel_ = new plat::Label(QRect(10, 48, width - 20, 20), scrollView_);
    dateLabel_->setFont(plat::Font::systemFont(12));
    dateLabel_->setTextColor(plat::Color::gray());
    sep1_ = line(QRect(10, 71, width - 20, 1), scrollView_);
    textView_ = new plat::TextView(QRect(10, 80, width - 20, scrollView_->height() - 80), scrollView_);
    textView_->setEditable(false);
    textView_->setFont(plat::Font::systemFont(15));
    textView_->setTextAlignment(Qt::AlignJustify);

    // These texts stand until the reply arrives; a missing title or time shows as empty.
    if (dict_) {
        titleLabel_->setText(dict_->msg_title.value_or(QString()));
        dateLabel_->setText(dict_->msg_time.value_or(QString()));
    }
    // Measures the title's text, so it must follow the lines that set it. It also moves `sep1_`,
    // from which a reply's picture and text are placed.
    fitTitle();
    reloadData();

    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { tapBackButton(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
}

// A title taller than its label by more than 10 grows the label, and pushes
// everything under it down by as much.
void ZXContentViewController::fitTitle()
{
    const int h =
        globinfo::getHeightWithText(plat::Font::boldSystemFont(19), titleLabel_->text(), titleLabel_->width());
    const int difference = h - titleLabel_->height();
    // The growth includes 10 spare: a title measured at 46 against a label of 30 differs by 16 and
    // grows the label by 26 to 56. One measured at 38 differs by 8 and changes nothing.
    const int extra = difference > 10 ? difference + 10 : 0;
    if (extra < 1)
        return;
    titleLabel_->setFrame(titleLabel_->geometry().adjusted(0, 0, 0, extra));
    titleLabel_->setNumberOfLines(0);
    for (plat::View* below : {static_cast<plat::View*>(separator_.data()), static_cast<plat::View*>(dateLabel_.data()),
                              static_cast<plat::View*>(sep1_.data())})
        below->setFrame(below->geometry().translated(0, extra));
    // Moved down and shortened by the same amount, so the text view's lower edge stays where it
    // was.
    textView_->setFrame(textView_->geometry().translated(0, extra).adjusted(0, 0, 0, -extra));
}

void ZXContentViewController::reloadData()
{
    // An id the request could carry is needed; without one there is nothing
    // to ask for.
    if (!dict_ || !dict_->msg_id)
        return;
    const QString msgId = *dict_->msg_id;
    // The id is turned into a number for the key: "57" gives "getinfodetail_57". The request
    // itself carries the id as text.
    const QString key = QStringLiteral("%1_%2").arg(QStringLiteral("getinfodetail")).arg(plat::intValue(msgId));
    // The reply may arrive after the screen is closed; the guarded pointer is null then and the
    // reply is dropped.
    QPointer<ZXContentViewController> self(this);
    ZXHTTPClient::sharedClient().postPath(
        QStringLiteral("cms/client/getinfodetail"),
        {{QStringLiteral("msg_id"), msgId}, {QStringLiteral("site_id"), QStringLiteral("1000960")}},
        [self](const plat::HttpTaskPtr&, const QVariant& reply) {
            if (self)
                self->showArticle(reply);
        },
        {}, ZXHTTPClient::MatchClass::Dictionary, true, key);
}

// Joins the content server's base and a picture path with exactly one slash, whatever slashes
// either brings. Every "null" in the path becomes "cms", so "/null/a.jpg" ends up as "cms/a.jpg"
// behind the base.
QString ZXContentViewController::pictureAddress(const QString& infoImage)
{
    QString base = ServerConstants::contentBaseURL();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString path = QString(infoImage).replace(QStringLiteral("null"), QStringLiteral("cms"));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral("%1/%2").arg(base, path);
}

// Replaces the texts taken from `dict_` with the reply's. A field that is missing or is not text
// leaves its label empty.
void ZXContentViewController::showArticle(const QVariant& reply)
{
    if (!textView_)
        return;
    titleLabel_->setText(textOf(reply, QStringLiteral("info_title")));
    dateLabel_->setText(textOf(reply, QStringLiteral("info_time")));
    textView_->setText(
        textOf(reply, QStringLiteral("info_content")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")));
    // Runs before the picture is looked at, so an article without one still gets its text placed
    // and its scroll height set.
    refreshContent();

    const QString image = textOf(reply, QStringLiteral("info_image"));
    if (image.isEmpty())
        return;
    // With no picture yet and the line at y 71, the picture starts at 81 and ends at 281.
    const int y = sep1_->y() + 10 + kPictureStep * int(imageViews_.size());
    auto* picture = new plat::RemoteImageView(QRect(10, y, 300, 200), scrollView_);
    picture->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setImageURL(QUrl(pictureAddress(image)));
    picture->show();
    // Must be set before `refreshContent`, which counts this list to find where the text starts.
    imageViews_ = {picture};
    refreshContent();
}

// Gives the text view its full content height, so the outer scroll view does the scrolling. With
// the line at y 71 the text starts at 80 without a picture, as in `viewDidLoad`, and at 71 + 210 +
// 10 = 291 with one, 10 below the picture.
void ZXContentViewController::refreshContent()
{
    if (!textView_)
        return;
    const int textHeight = FAUtil::contentHeightOfTextView(textView_);
    const int pictures = int(imageViews_.size());
    const int y = pictures > 0 ? sep1_->y() + kPictureStep * pictures + 10 : sep1_->y() + 9;
    textView_->setFrame(QRect(textView_->x(), y, textView_->width(), textHeight));
    // The scrollable area ends exactly where the text does.
    scrollView_->setContentSize(QSize(scrollView_->width(), y + textHeight));
}

// Returns only pictures that still exist; null entries are left out.
QList<plat::RemoteImageView*> ZXContentViewController::imageViews() const
{
    QList<plat::RemoteImageView*> views;
    for (const auto& view : imageViews_)
        if (view)
            views.append(view);
    return views;
}

void ZXContentViewController::tapBackButton()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
