/*
 * Signs the user in with a typed or earlier stored name and password, then stores the account,
 * marks the user as signed in and presents the main tab screen. login() checks the fields and
 * sends the request; the outcome arrives in processReturned() or loginFailed(), and both take the
 * waiting box down. The list of earlier users is a side path that only fills the fields or deletes
 * an entry. The shared settings carry the name and password between the steps: the password is
 * plain from login() on and is encoded once the server accepts it.
 */
#include "app/shell/LoginPageViewController.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/basenavigationViewController.h"
#include "app/shell/ResetPwdViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "im/IMClient.h"
#include "news/ZXMainViewController.h"
#include "services/SUserDB.h"
#include "services/SpeHttpClicent.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"
#include "platform/push/BPush.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableViewCell.h"

#include <QTextBoundaryFinder>

namespace {

// The longest start of `text` within `units` UTF-16 units that ends between
// two characters as the user sees them: an emoji (a surrogate pair, or
// several joined) or a letter with its accent is kept whole or left out.
QString wholeCharactersWithin(const QString& text, int units)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.toStart();
    // end trails the last boundary that still fits. With a limit of 30 and 29 letters followed by
    // a two-unit emoji, the boundaries run up to 29 and then 31, so the cut falls at 29. At the
    // end of the text toNextBoundary() returns -1, which stops the loop.
    qsizetype end = 0;
    for (qsizetype next = characters.toNextBoundary(); next >= 0 && next <= units; next = characters.toNextBoundary())
        end = next;
    return text.left(end);
}

const QString kDeleteAccountTitle = QStringLiteral("删除账号");
const QString kCellIdentifier = QStringLiteral("CellIdentifier");

// Leading and trailing blanks and tabs go; other white space stays.
QString trimSpacesAndTabs(const QString& text)
{
    // The end is exclusive: for " ab" followed by a tab, start becomes 1 and end 3, which leaves
    // "ab". A text of blanks alone moves start up to end and gives an empty result.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QPixmap checkboxPicture(bool checked)
{
    return plat::Image::named(checked ? QStringLiteral("login_checkbox_checked.png")
                                      : QStringLiteral("login_checkbox_unchecked.png"));
}

} // namespace

LoginPageViewController::LoginPageViewController() = default;

LoginPageViewController::~LoginPageViewController() = default;

void LoginPageViewController::viewDidLoad()
{
    // Has to come first: the steps after it fill the text fields and set their delegates, and the
    // fields are made in here.
    buildInterface();
    judgeToFillNameAndPwd();
    userDB_ = std::make_unique<SUserDB>();
    userDB_->createDataBase();
    userName->setDelegate(this);
    pwd->setDelegate(this);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true);
}

void LoginPageViewController::buildInterface()
{
    plat::View* page = view();
    page->setBackgroundColor(plat::Color::white());
    const int w = plat::screenBounds().width();

    // Added before everything else, so it lies beneath the other views and gets the taps that miss
    // them; such a tap puts the keyboard away. An image view takes no touches unless user
    // interaction is switched on.
    skin_bg = new plat::ImageView(plat::screenBounds(), page);
    skin_bg->setImage(plat::Image::named("login_bg"));
    skin_bg->setUserInteractionEnabled(true);
    skin_bg->addTapHandler([this] { backtap(); });

    auto* logo = new plat::ImageView(QRect((w - 72) / 2, 66, 72, 72), page);
    logo->setImage(plat::Image::named("login_logo"));
    auto* appName = new plat::Label(QRect(0, 150, w, 34), page);
    appName->setText(QStringLiteral("家校互动"));
    appName->setFont(plat::Font::boldSystemFont(24));
    appName->setTextColor(plat::Color::white());
    appName->setTextAlignment(Qt::AlignHCenter);
    auto* slogan = new plat::Label(QRect(0, 184, w, 22), page);
    slogan->setText(QStringLiteral("老师和家长的沟通桥梁"));
    slogan->setFont(plat::Font::systemFont(14));
    slogan->setTextColor(plat::Color::white());
    slogan->setTextAlignment(Qt::AlignHCenter);

    // The card is 100 high and the line at 50 halves it. Each field is 40 high and starts 5 below
    // the top of its half, at 5 and 55, so a change of the card's height means moving the line,
    // the fields and the icons too.
    auto* card = new plat::View(QRect(20, 248, w - 40, 100), page);
    card->setBackgroundColor(plat::Color::white());
    card->setCornerRadius(8);
    card->setBorder(1, plat::Color::rgb(220, 228, 234));
    auto* line = new plat::View(QRect(12, 50, card->width() - 24, 1), card);
    line->setBackgroundColor(plat::Color::rgb(228, 234, 238));

    auto* userIcon = new plat::ImageView(QRect(14, 15, 20, 20), card);
    userIcon->setImage(plat::Image::named("login_icon_user"));
    userName = new plat::TextField(QRect(44, 5, card->width() - 44 - 40, 40), card);
    userName->setPlaceholder(QStringLiteral("请输入用户名"));
    userName->setFont(plat::Font::systemFont(16));
    userName->setReturnKeyType(plat::ReturnKeyType::Next);
    changeUserButton = new plat::Button(QRect(card->width() - 40, 5, 40, 40), card);
    changeUserButton->setImage(plat::Image::named("login_pick_arrow"));
    changeUserButton->addTarget([this] { changeuser(); });

    auto* lockIcon = new plat::ImageView(QRect(14, 65, 20, 20), card);
    lockIcon->setImage(plat::Image::named("login_icon_lock"));
    pwd = new plat::TextField(QRect(44, 55, card->width() - 44 - 10, 40), card);
    pwd->setPlaceholder(QStringLiteral("请输入密码"));
    pwd->setFont(plat::Font::systemFont(16));
    pwd->setSecureTextEntry(true);
    pwd->setReturnKeyType(plat::ReturnKeyType::Go);

    rememberButton = new plat::Button(QRect(22, 362, 20, 20), page);
    // The picture is taken from the flag, so the box is right from the start whatever the flag's
    // initial value is.
    rememberButton->setBackgroundImage(checkboxPicture(isRemember_));
    rememberButton->addTarget([this] { rememberClick(); });
    auto* rememberText = new plat::Label(QRect(48, 358, 100, 28), page);
    rememberText->setText(QStringLiteral("记住密码"));
    rememberText->setFont(plat::Font::systemFont(14));
    rememberText->setTextColor(plat::Color::rgb(96, 108, 118));

    resetPwdButton = new plat::Button(QRect(w - 20 - 100, 358, 100, 28), page);
    resetPwdButton->setTitle(QStringLiteral("忘记密码?"));
    resetPwdButton->setTitleColor(plat::Color::rgb(47, 169, 222));
    resetPwdButton->titleLabel()->setFont(plat::Font::systemFont(14));
    resetPwdButton->setContentHorizontalAlignment(plat::Button::ContentAlignment::Right);
    resetPwdButton->addTarget([this] { resetPwd(); });

    loginButton = new plat::Button(QRect(20, 404, w - 40, 44), page);
    loginButton->setTitle(QStringLiteral("登 录"));
    loginButton->setTitleColor(plat::Color::white());
    loginButton->titleLabel()->setFont(plat::Font::boldSystemFont(18));
    loginButton->setBackgroundColor(plat::Color::rgb(52, 182, 232));
    loginButton->setCornerRadius(8);
    loginButton->addTarget([this] { login(); });

    zxButton = new plat::Button(QRect((w - 200) / 2, 508, 200, 30), page);
    zxButton->setTitle(QStringLiteral("先看看教育资讯 ›"));
    zxButton->setTitleColor(plat::Color::rgb(120, 132, 142));
    zxButton->titleLabel()->setFont(plat::Font::systemFont(14));
    zxButton->addTarget([this] { tapZXButton(); });
}

void LoginPageViewController::judgeToFillNameAndPwd()
{
    vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    userName->setText(settings.username());
    // Undoes the encodeDES() that processReturned() applies before it saves the settings. Blanks
    // and tabs at both ends of the decoded text are dropped before it goes into the field.
    pwd->setText(trimSpacesAndTabs(ZELKEncrypt::decryptDES(settings.pasword())));
}

// Judges the text as it would be after the edit. True lets the field apply the edit itself; false
// means it is refused, or that this method has already put a shortened text in place.
bool LoginPageViewController::shouldChangeCharactersInRange(plat::TextField* textField, const plat::Range& range,
                                                            const QString& replacementString)
{
    // A line break stands for the return key, so it is let through even when the field is full.
    if (replacementString == QLatin1String("\n"))
        return true;
    const QString text = textField->text();
    // The range is pulled inside the text before it is used: for a text of 5 units, location 4
    // with length 3 becomes location 4 with length 1.
    const int location = std::clamp(range.location, 0, int(text.size()));
    const int length = std::clamp(range.length, 0, int(text.size()) - location);
    const QString wouldBe = QString(text).replace(location, length, replacementString);
    // The length counts after the replacement, so in a full field 5 selected units can still be
    // replaced by 5 others.
    if (wouldBe.size() <= MaxInputLength)
        return true;
    // While the notice is on screen or still queued, a further edit that is too long is refused
    // without touching the field. Otherwise holding a key down would pile up one alert after
    // another.
    if (lengthAlert_
        && (plat::AlertView::visibleAlerts().contains(lengthAlert_)
            || plat::AlertView::pendingAlerts().contains(lengthAlert_)))
        return false;
    // Keeps as much of a long paste as fits instead of refusing it whole. The result is cut from
    // the end of the combined text, so an insertion in the middle pushes out the last characters.
    textField->setText(wholeCharactersWithin(wouldBe, MaxInputLength));
    lengthAlert_ =
        new plat::AlertView(QString(), QStringLiteral("超过最大30字数不能输入了"), nullptr, QStringLiteral("Ok"));
    lengthAlert_->show();
    return false;
}

bool LoginPageViewController::textFieldShouldReturn(plat::TextField* textField)
{
    // The return key leads from the name to the password and from there starts the sign-in. False
    // is returned because the key has been dealt with here.
    if (textField == userName) {
        pwd->becomeFirstResponder();
    } else if (textField == pwd) {
        login();
        pwd->resignFirstResponder();
    }
    return false;
}

void LoginPageViewController::backtap()
{
    view()->endEditing(true);
}

void LoginPageViewController::login()
{
    userName->resignFirstResponder();
    pwd->resignFirstResponder();
    // A name of nothing but blanks and tabs counts as empty. The trimmed copy serves this check
    // alone; the name is stored and sent as typed.
    if (trimSpacesAndTabs(userName->text()).isEmpty()) {
        (new plat::AlertView(QStringLiteral("提示"), QStringLiteral("用户名不能为空。"), this, QStringLiteral("确定")))
            ->show();
        return;
    }
    if (pwd->text().isEmpty()) {
        (new plat::AlertView(QStringLiteral("提示"), QStringLiteral("密码不能为空。"), this, QStringLiteral("确定")))
            ->show();
        return;
    }

    // Put up only after both checks, so an early return leaves no waiting box behind. From here
    // on, both reply paths have to end in hideWaiting().
    hud_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud_->setMode(plat::ProgressHUD::Mode::Indeterminate);
    hud_->setLabelText(QStringLiteral("正在登录..."));
    hud_->setRemoveFromSuperViewOnHide(true);

    vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    settings.setUsername(userName->text());
    // The plain text has to be set anew on each attempt, because processReturned() encodes
    // whatever the settings hold; a value left over from an earlier success would be encoded
    // twice. The form below reads the name and password back from the settings and sends the
    // password as an MD5 digest.
    settings.setPasword(pwd->text());

    globinfo& info = globinfo::getInstance();
    const plat::FormFields form{
        {QStringLiteral("commandtype"), QStringLiteral("login_sync")},
        {QStringLiteral("origin"), info.origin()},
        {QStringLiteral("extend"), info.getextend()},
        {QStringLiteral("login_imei"), info.imei()},
        {QStringLiteral("username"), settings.username()},
        {QStringLiteral("phone_system"), info.phone_system()},
        {QStringLiteral("password"), ZELKEncrypt::ZELKmd5(settings.pasword())},
        {QStringLiteral("phone_model"), info.phone_model()},
        {QStringLiteral("login_key"), globinfo::getDatastring()},
        {QStringLiteral("classid"), QStringLiteral("0")},
    };
    // The reply may come after the page is gone. The guarded pointer is then null and the reply is
    // dropped, where a captured this would dangle.
    QPointer<LoginPageViewController> self(this);
    SpeHttpClicent::sharedClient().loginSyncWith(
        form,
        [self](const QVariant& reply) {
            if (self)
                self->processReturned(reply);
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->loginFailed();
        });
}

void LoginPageViewController::processReturned(const QVariant& reply)
{
    const QVariantMap answer = reply.toMap();
    // Only a result of 1 is a sign-in. This check stands before all storing, so a refused attempt
    // saves no account and leaves the signed-out mark as it was.
    if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1) {
        hideWaiting();
        // A reply that gives no reason (or none at all) is no answer.
        const QVariant desc = plat::valueForKey(reply, QStringLiteral("desc"));
        const QString reason = plat::isNil(desc) || plat::isNull(desc) ? QString() : plat::stringValue(desc);
        showMsg(reason.isEmpty() ? QStringLiteral("通讯失败") : reason);
        return;
    }

    // The password is kept encoded whatever the check box says, so the next
    // launch fills both fields again.
    vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    // Encoding comes before savesetting(), so the settings are saved with the encoded password.
    // The result of the save is kept for the notice at the end and does not stop the sign-in.
    settings.setPasword(ZELKEncrypt::encodeDES(settings.pasword()));
    bool remembered = settings.savesetting();

    globinfo& info = globinfo::getInstance();
    // The reply is taken into the login data before type() is asked, so the check below is about
    // the account that has just signed in.
    info.initLogininfo(answer);
    if (info.type() == QLatin1String("3"))
        info.setTeacherAccount(userName->text());

    const QString name = userName->text();
    SUser user;
    user.name = name;
    // The check box governs this list of earlier users alone: without the tick the entry is stored
    // with its name and no password.
    if (isRemember_)
        user.description1 = ZELKEncrypt::encodeDES(pwd->text());
    // rememberUser() stands on the left of && on purpose: the other way round, a failed
    // savesetting() would skip it. The flag stays true only if both stores worked.
    remembered = userDB_->rememberUser(user) && remembered;

    // Only the name: the typed password is never stored in plain text.
    plat::UserDefaults::standard().setObject(name, QStringLiteral("account"));

    // The order matters: the reply is written out before accessToken() is read for the chat
    // client. The signed-out mark goes before the main screen comes up, because
    // ContactSync::saveContacts() starts no chat sign-in while it is set.
    LoginUserUtil::writeDictionaryToPlist(reply);
    LoginUserUtil::setSignedOut(false);
    IMClient::sharedClient().setImtoken(LoginUserUtil::accessToken());

    presentViewController(new mainTabbarViewcontroller(), true);
    hideWaiting();
    // The sign-in goes on, but the user learns that the next start will not
    // fill in the name (a full disk).
    if (!remembered)
        (new plat::AlertView(QStringLiteral("提示"), QStringLiteral("用户名未能记住。"), nullptr,
                             QStringLiteral("确定")))
            ->show();
    // Comes last, once the account is in place; the channel upload has no part in whether the
    // sign-in succeeds.
    bindPushChannel();
}

void LoginPageViewController::bindPushChannel()
{
    // None of these handlers captures the page, so they may run after it is gone. Their outcome
    // goes to the log only and the user sees nothing of it.
    BPush::bindChannelWithCompleteHandler([](const QVariant& result, const QVariant& error) {
        qCInfo(lcApp, "bindChannelWithCompleteHandler --> %s", qPrintable(plat::description(result)));
        if (!plat::isNil(error))
            qCInfo(lcApp, "bindChannelWithCompleteHandler --> %s", qPrintable(plat::description(error)));
        SpeHttpClicent::sharedClient().uploadChannelId(
            [](const QVariant& answer) {
                qCInfo(lcApp, "bindChannelWithCompleteHandler --> %s", qPrintable(plat::description(answer)));
            },
            [](const QVariant&, const plat::HttpError& failure) {
                qCInfo(lcApp, "bindChannelWithCompleteHandler --> %s", qPrintable(failure.description));
            });
    });
}

void LoginPageViewController::loginFailed()
{
    // The waiting text must not stay when no reply came.
    hideWaiting();
    showMsg(QStringLiteral("通讯失败"));
}

void LoginPageViewController::hideWaiting()
{
    // The pointer is cleared after hiding, so a second call does nothing and isWaiting() is false
    // at once. The box removes itself from the page, as login() asked it to.
    if (hud_)
        hud_->hide(true);
    hud_ = nullptr;
}

bool LoginPageViewController::isWaiting() const
{
    return hud_ && hud_->isShowing();
}

void LoginPageViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}

void LoginPageViewController::rememberClick()
{
    isRemember_ = !isRemember_;
    rememberButton->setBackgroundImage(checkboxPicture(isRemember_));
}

void LoginPageViewController::resetPwd()
{
    // The reset page gets a navigation controller of its own, as it is presented over this page
    // and not pushed onto its stack.
    auto* nav = new basenavigationViewController(new ResetPwdViewController());
    nav->view()->setFrame(view()->frame());
    presentViewController(nav, true);
}

void LoginPageViewController::tapZXButton()
{
    auto* nav = new plat::NavigationController(new ZXMainViewController());
    nav->setNavigationBarHidden(true);
    presentViewController(nav, true);
}

void LoginPageViewController::changeuser()
{
    // The store is made in viewDidLoad(), so there is none before the page has loaded.
    if (!userDB_)
        return;
    // The list is read afresh each time it is opened and then serves as a snapshot: the rows of
    // the alert, their tags and the checks below all index into it. With no earlier user no alert
    // appears.
    tablist_ = userDB_->findWithUid(QString(), 10000);
    if (tablist_.isEmpty())
        return;
    showAlert();
}

void LoginPageViewController::showAlert()
{
    alert_ = new plat::TableAlertView(QStringLiteral("您之前使用过的用户"), QStringLiteral("取消"), this, this);
    alert_->show();
}

int LoginPageViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(tablist_.size());
}

plat::TableViewCell* LoginPageViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                    const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, kCellIdentifier);
        auto* background = new plat::ImageView();
        background->setImage(plat::Image::named("listtopditu.png"));
        cell->setBackgroundView(background);
        auto* remove = new plat::Button(QRect(0, 0, 44, 44), nullptr);
        remove->setImage(plat::Image::named("ic_homework_delete_btn"));
        // The button passes itself, not a row number: the cell is reused for other rows, and the
        // row is read from the button's tag when it is pressed.
        remove->addTarget([this, remove] { buttonPressedAction(remove); });
        cell->setAccessoryView(remove);
    }
    cell->textLabel()->setBackgroundColor(plat::Color::clear());
    // The name goes in as an argument, not as the format, so a percent sign in it is shown as it
    // is.
    cell->textLabel()->setText(plat::format(QStringLiteral("%@"), {tablist_.value(indexPath.row).name}));
    cell->setTag(indexPath.row);
    // Renewed on each pass, for reused cells too; a tag left from an earlier row would offer the
    // wrong account for deletion.
    if (auto* remove = qobject_cast<plat::Button*>(cell->accessoryView()))
        remove->setTag(indexPath.row);
    return cell;
}

void LoginPageViewController::didSelectRowAtIndexPath(plat::TableAlertView*, const plat::IndexPath& indexPath)
{
    // Guards the lookup below, since operator[] on the list does not check its index.
    if (indexPath.row < 0 || indexPath.row >= tablist_.size())
        return;
    const SUser& user = tablist_[indexPath.row];
    userName->setText(user.name);
    // Choosing a user only fills both fields; the sign-in still waits for the button or the return
    // key.
    pwd->setText(trimSpacesAndTabs(ZELKEncrypt::decryptDES(user.description1)));
}

void LoginPageViewController::buttonPressedAction(plat::Button* button)
{
    if (!button || button->tag() < 0 || button->tag() >= tablist_.size())
        return;
    // The name is kept instead of the row, because the deletion happens later, when the user
    // answers the question, and goes by name.
    nameToDelete_ = tablist_[button->tag()].name;
    (new plat::AlertView(kDeleteAccountTitle, QStringLiteral("您确定要删除当前账号吗?"), this, QStringLiteral("取消"),
                         {QStringLiteral("确定")}))
        ->show();
}

void LoginPageViewController::clickedButtonAtIndex(plat::AlertView* alertView, int buttonIndex)
{
    // The alerts for an empty name or password report here too, as they share this delegate, so
    // the title tells them apart. Index 0 is the cancel button and 1 the first of the others,
    // which confirms.
    if (alertView->title() != kDeleteAccountTitle || buttonIndex != 1)
        return;
    // The list of users is closed before the entry goes. tablist_ still holds the deleted name
    // until changeuser() reads the store again, so the open list would show a user who no longer
    // exists.
    if (alert_)
        alert_->dismissWithChoice();
    if (userDB_)
        userDB_->deleteUserWithName(nameToDelete_);
}
