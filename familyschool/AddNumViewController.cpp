/*
 * Builds a two-field form in code, checks what was typed and sends it to the service, then leaves
 * a second after a success. The caller must fill editBool, name and tel before the view loads,
 * since they are read just there; editetype and position are read at the tap on the save button.
 * After a refusal or a transport error the form stays open with its texts, so the user can try
 * again.
 */
#include "AddNumViewController.h"

#include "familyschool/BlankTrim.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShortMessage.h"

#include "app/base/Global.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {

// Accepts ASCII digits alone, so "+", "-", inner spaces and full-width digits fail. An empty text
// passes, which is why the caller tests for emptiness first.
bool onlyDigits(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

AddNumViewController::AddNumViewController() = default;

void AddNumViewController::viewDidLoad()
{
    // editBool changes nothing but the title; the kind of edit that is sent comes from editetype.
    setTitle(editBool == QLatin1String("1") ? QStringLiteral("编辑") : QStringLiteral("新建"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    CreatNumField();
}

void AddNumViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    nameField->becomeFirstResponder();
}

void AddNumViewController::CreatNumField()
{
    const int width = view()->width();
    auto label = [this](const QString& text, int y) {
        auto* caption = new plat::Label(QRect(15, y, 100, 20), view());
        caption->setFont(plat::Font::systemFont(13));
        caption->setTextColor(plat::Color::gray());
        caption->setText(text);
    };
    // The field is a child of the picture, so the picture must accept touches for the field to get
    // them. The picture is also handed out through `background`, because the focus handler swaps
    // its image later.
    auto box = [this, width](int y, plat::ImageView** background) {
        auto* bg = new plat::ImageView(QRect(15, y, width - 30, 40), view());
        bg->setImage(plat::Image::named(QStringLiteral("table2")));
        bg->setUserInteractionEnabled(true);
        *background = bg;
        auto* field = new plat::TextField(QRect(8, 0, bg->width() - 16, 40), bg);
        field->setFont(plat::Font::systemFont(15));
        field->setDelegate(this);
        return field;
    };
    label(QStringLiteral("名称"), 15);
    nameField = box(40, &nameBgView);
    label(QStringLiteral("电话"), 95);
    numField = box(120, &numBgView);
    if (!name.isEmpty())
        nameField->setText(name);
    if (!tel.isEmpty())
        numField->setText(tel);

    sendButton = new plat::Button(QRect(width - 115, 180, 100, 40), view());
    sendButton->setBackgroundImage(plat::Image::named(QStringLiteral("button")));
    sendButton->setTitle(QStringLiteral("保存"));
    sendButton->setTitleColor(plat::Color::white());
    sendButton->addTarget([this] { sendButtonClick(); });
}

void AddNumViewController::textFieldDidBeginEditing(plat::TextField* textField)
{
    // Both pictures are set on each call, so the field that lost the focus drops its highlight
    // without a handler for the end of editing.
    nameBgView->setImage(
        plat::Image::named(textField == nameField ? QStringLiteral("table1") : QStringLiteral("table2")));
    numBgView->setImage(
        plat::Image::named(textField == numField ? QStringLiteral("table1") : QStringLiteral("table2")));
}

bool AddNumViewController::textFieldShouldReturn(plat::TextField* textField)
{
    textField->resignFirstResponder();
    return true;
}

void AddNumViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

void AddNumViewController::sendButtonClick()
{
    const QString trimmedName = trimmedOfBlanks(nameField->text());
    const QString trimmedTel = trimmedOfBlanks(numField->text());
    if (trimmedName.isEmpty()) {
        showMsg(QStringLiteral("内容不能为空，请填写！"));
        return;
    }
    if (trimmedTel.isEmpty()) {
        showMsg(QStringLiteral("联系人号码不能为空，请填写！"));
        return;
    }
    if (!onlyDigits(trimmedTel)) {
        showMsg(QStringLiteral("警告:含非法字符，请输入纯数字！"));
        return;
    }
    // What was checked is what is sent: the blanks around the texts go.
    QPointer<AddNumViewController> self(this);
    // The answer can arrive after the user has left the form, so the callbacks hold a QPointer and
    // do nothing once the form is gone.
    SMSClinet::sharedClient().sendNumAndName(
        trimmedName, editetype, position, trimmedTel,
        [self](const ResultMsg& result) {
            if (!self)
                return;
            if (plat::description(result.result) == QLatin1String("1")) {
                self->showMsg(QStringLiteral("新建成功"));
                // The second gives the user time to read the message. The form may be closed
                // meanwhile, hence the second test of `self`.
                plat::after(1000, [self] {
                    if (self)
                        self->backPage();
                });
                return;
            }
            self->showMsg(plat::stringValue(result.desc));
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->showMsg(QStringLiteral("通讯失败"));
        });
}

void AddNumViewController::onBack()
{
    backPage();
}

void AddNumViewController::backPage()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
    // Set on both ways out, the back button and a successful save, and also when there is no
    // navigation controller to pop.
    Global::shareInstance().creatView = QStringLiteral("yes");
}
