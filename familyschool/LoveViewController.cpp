/*
 * Shows up to five family numbers and lets the user add, edit, delete or dial them. HttpRequest
 * runs at each appearance and after each answered delete: it empties the list, and its reply fills
 * loveDataArray and builds a fresh table. A tapped row opens a panel whose three buttons each
 * carry a copy of the entry, so they do not depend on loveDataArray, which a new request empties.
 * Adding and editing happen on a pushed form, and the request made on return brings their result
 * into the list.
 */
#include "LoveViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/AddNumViewController.h"
#include "familyschool/NomelTableViewCell.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShortMessage.h"

#include "services/CommunityClient.h"

#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"

#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr int kRowHeight = 60;
constexpr int kAddRowHeight = 50;
// Has to agree with the candidate positions in firstFreePosition and with the number written in
// addClick's alert text.
constexpr int kMostNumbers = 5;

// Turns the result code into text, so that the callers can compare it with a string. Each call has
// its own code to look for: delectClick stays silent on "1", while playClick reports success on
// "0".
QString resultText(const ResultMsg& result)
{
    return plat::description(result.result);
}

} // namespace

LoveViewController::LoveViewController() = default;

void LoveViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    setNav();
}

void LoveViewController::setNav()
{
    setTitle(QStringLiteral("亲情号码"));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("添加"), [this] { addClick(); }, QRect(0, 0, 52, 30)));
}

void LoveViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // Asking here rather than in viewDidLoad means that coming back from the add or edit form also
    // refreshes the list.
    HttpRequest();
}

void LoveViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void LoveViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

void LoveViewController::HttpRequest()
{
    // The rows read loveDataArray by index, so the table is taken away together with the data it
    // shows and does not come back before a good answer arrives.
    loveDataArray.clear();
    if (tableView)
        tableView->removeFromSuperview();
    // Asked at each appearing and after each change: only the newest answer
    // builds the list.
    const quint64 ticket = listAsked_.ask();
    // The reply can come after this screen has been destroyed; the guarded pointer is then null
    // and the reply is dropped. It has to be tested before listAsked_, which is a member of the
    // screen.
    QPointer<LoveViewController> self(this);
    CommunityClient::sharedClient().getphoneList(
        1, [self, ticket](const std::optional<QList<textItem>>& items, const std::optional<plat::HttpError>& error) {
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (error) {
                LoadFailureNotice::showInEmptyView(LoadFailureNotice::networkFailedText(), self->view());
                return;
            }
            // An answer with neither an error nor a list leaves the screen without a table.
            if (!items)
                return;
            // A notice left by an earlier failed request must go before the table is built in the
            // same view.
            LoadFailureNotice::clear(self->view());
            self->loveDataArray = *items;
            self->createTableView();
        });
}

void LoveViewController::createTableView()
{
    if (tableView)
        tableView->removeFromSuperview();
    const int rows = int(loveDataArray.size());
    // The table is only as tall as its rows: three numbers give 180, or 230 with the add row on
    // top. It is capped at the height of the view, and a 480 high view gives it the full height
    // from four numbers on, although four rows need only 240.
    int height = rows * kRowHeight + (addRowOnTop ? kAddRowHeight : 0);
    if ((view()->height() == 480 && rows >= 4) || height > view()->height())
        height = view()->height();
    auto* table = new plat::TableView(QRect(0, 0, view()->width(), height), plat::TableViewStyle::Plain, view());
    table->setRowHeight(kRowHeight);
    table->setDataSource(this);
    table->setDelegate(this);
    table->reloadData();
    tableView = table;
    // A reply can arrive while the panel is open. The new table would then lie over the dimming
    // layer, so the layer is brought back to the front.
    if (selectMainNumView)
        selectMainNumView->raise();
}

int LoveViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(loveDataArray.size()) + (addRowOnTop ? 1 : 0);
}

qreal LoveViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // The add row is lower than the row height set on the table, and createTableView counts with
    // the same two heights.
    return addRowOnTop && indexPath.row == 0 ? kAddRowHeight : kRowHeight;
}

plat::TableViewCell* LoveViewController::cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    auto* cell = qobject_cast<NomelTableViewCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell")));
    if (!cell)
        cell = new NomelTableViewCell(plat::TableViewCellStyle::Default, QStringLiteral("Cell"));
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset(0);
    const bool addRow = addRowOnTop && indexPath.row == 0;
    // Cells are reused, so texts, picture and hidden flags are set for both kinds of row. Setting
    // them for the add row alone would leave its title and hidden labels on a cell that later
    // shows a number.
    cell->NumtitleLable->setText(addRow ? QStringLiteral("添加亲情号码") : QString());
    cell->NumImage->setImage(addRow ? plat::Image::named(QStringLiteral("lovee")) : QPixmap());
    cell->NumNameLable->setHidden(addRow);
    cell->NumTelLable->setHidden(addRow);
    cell->NumTelLableImage->setHidden(addRow);
    cell->NumTelLableImageLabel->setHidden(addRow);
    if (addRow)
        return cell;
    // With the add row on top, row 3 shows entry 2 and is labelled "3"; without it, row 3 shows
    // entry 3 and is labelled "4". The label is the place in the list, not the position stored in
    // the entry.
    const int entryIndex = indexPath.row - (addRowOnTop ? 1 : 0);
    const textItem& entry = loveDataArray.at(entryIndex);
    cell->NumNameLable->setText(entry.relation);
    cell->NumTelLable->setText(entry.dn);
    cell->NumTelLableImage->setImage(plat::Image::named(QStringLiteral("lovee")));
    cell->NumTelLableImageLabel->setText(QString::number(entryIndex + 1));
    return cell;
}

void LoveViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (addRowOnTop && indexPath.row == 0) {
        addClick();
        return;
    }
    const int entryIndex = indexPath.row - (addRowOnTop ? 1 : 0);
    if (entryIndex >= 0 && entryIndex < loveDataArray.size())
        openPanel(loveDataArray.at(entryIndex));
}

void LoveViewController::openPanel(const textItem& entry)
{
    // Closing first keeps at most one panel on the screen, since the members below can hold only
    // one.
    closePanel();
    DataArray = QStringList{entry.dn};
    const int width = view()->width();
    auto* dim = new plat::View(view()->rect(), view());
    dim->setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.5));
    dim->addTapHandler([this] { handleSingleTapFrom(); });
    selectMainNumView = dim;

    // The panel is a child of the dimming layer, so removing the layer in closePanel takes the
    // panel and its buttons along.
    auto* panel = new plat::View(QRect(50, view()->height() / 2 - 80, width - 100, 180), dim);
    panel->setBackgroundColor(plat::Color::white());
    selectNumView = panel;
    auto* title = new plat::Label(QRect(0, 0, panel->width(), 40), panel);
    title->setBackgroundColor(plat::Color::rgb(230, 60, 60));
    title->setTextColor(plat::Color::white());
    title->setFont(plat::Font::systemFont(17));
    title->setTextAlignment(Qt::AlignHCenter);
    title->setText(QStringLiteral("亲情号码"));

    struct Action {
        const char* title;
        int height;
        std::function<void()> run;
        plat::Button** button;
    };
    // Each action captures the entry by value, because the reference passed in points into
    // loveDataArray. The last field says which member receives the button.
    const QList<Action> actions{
        {"编辑", 45, [this, entry] { editeClick(entry); }, &editButton},
        {"删除", 45, [this, entry] { delectClick(entry); }, &deleteButton},
        {"拨号", 46, [this, entry] { playClick(entry); }, &dialButton},
    };
    // Buttons start below the 40 high title. A separator takes one unit from the height of the
    // button under it: the buttons lie at 40 to 85, 86 to 130 and 131 to 176, inside the panel's
    // 180.
    int y = 40;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (i > 0) {
            auto* line = new plat::View(QRect(0, y, panel->width(), 1), panel);
            line->setBackgroundColor(plat::Color::rgb(220, 220, 220));
            y += 1;
        }
        auto* button = new plat::Button(QRect(0, y, panel->width(), actions[i].height - (i > 0 ? 1 : 0)), panel);
        button->setTitle(QString::fromUtf8(actions[i].title));
        button->setTitleColor(plat::Color::rgb(51, 51, 51));
        button->titleLabel()->setFont(plat::Font::systemFont(14));
        button->addTarget(actions[i].run);
        *actions[i].button = button;
        y += actions[i].height - (i > 0 ? 1 : 0);
    }
}

void LoveViewController::closePanel()
{
    if (selectMainNumView)
        selectMainNumView->removeFromSuperview();
    selectMainNumView = nullptr;
    selectNumView = nullptr;
    // These are plain pointers that do not clear themselves, so they are reset when their buttons
    // go. With no panel open the whole method does nothing harmful, which lets openPanel call it
    // every time.
    editButton = deleteButton = dialButton = nullptr;
}

void LoveViewController::handleSingleTapFrom()
{
    closePanel();
}

void LoveViewController::editeClick(const textItem& entry)
{
    // The form is told that it edits by editBool "1", which addClick leaves unset, and gets the
    // entry's own position instead of a free one.
    auto* form = new AddNumViewController();
    form->editBool = QStringLiteral("1");
    form->name = entry.relation;
    form->position = QString::number(plat::intValue(entry.number));
    form->tel = entry.dn;
    form->editetype = QStringLiteral("0");
    pushOrDelete(this, form);
    closePanel();
}

void LoveViewController::delectClick(const textItem& entry)
{
    closePanel();
    QPointer<LoveViewController> self(this);
    SMSClinet::sharedClient().sendNumAndName(
        entry.relation, QStringLiteral("1"), QString::number(plat::intValue(entry.number)), entry.dn,
        [self](const ResultMsg& result) {
            if (!self)
                return;
            // The list is read again once the service has answered, so the
            // deleted number is gone from it.
            if (resultText(result) != QLatin1String("1"))
                self->showMsg(plat::stringValue(result.desc));
            // This runs after a refusal too, so the list shows what the service holds. After a
            // communication failure the list stays as it was.
            self->HttpRequest();
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->showMsg(QStringLiteral("通讯失败"));
        });
}

void LoveViewController::playClick(const textItem& entry)
{
    closePanel();
    QPointer<LoveViewController> self(this);
    SMSClinet::sharedClient().PlayNumAndName(
        entry.relation, entry.dn,
        [self](const ResultMsg& result) {
            if (!self)
                return;
            if (resultText(result) == QLatin1String("0")) {
                self->showMsg(QStringLiteral("拨号成功"));
                // The number is forgotten only after a successful dial; otherwise it stays until
                // the next panel replaces it.
                self->DataArray.clear();
            } else {
                self->showMsg(plat::stringValue(result.desc));
            }
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->showMsg(QStringLiteral("通讯失败"));
        });
}

QString LoveViewController::firstFreePosition(const QList<textItem>& entries)
{
    QStringList candidates{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("5")};
    // Positions are compared as text. Entries at "1", "2" and "4" leave "3" and "5", so "3" is
    // returned; two entries with the same position do no harm. With nothing left, value(0) gives
    // an empty string instead of failing.
    for (const textItem& entry : entries)
        candidates.removeAll(entry.number);
    return candidates.value(0);
}

void LoveViewController::addClick()
{
    const QString position = firstFreePosition(loveDataArray);
    // Five numbers, or every position taken: no form without a position.
    if (loveDataArray.size() == kMostNumbers || position.isEmpty()) {
        // The count is tested as well as the position because entries may share one: five entries
        // at 1, 1, 2, 3 and 4 leave "5" free, yet the list is full.
        plat::AlertView::show(QStringLiteral("亲情号码不能超过5个"), QString(), QStringLiteral("确定"));
        return;
    }
    auto* form = new AddNumViewController();
    form->editetype = QStringLiteral("0");
    form->position = position;
    form->setHidesBottomBarWhenPushed(true);
    pushOrDelete(this, form);
}
