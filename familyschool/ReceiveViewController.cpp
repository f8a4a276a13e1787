/*
 * Adds a line naming the sender above the text area of the shared compose page, and hands a
 * filled-in answer to the inherited send().
 */
#include "familyschool/ReceiveViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

ReceiveViewController::ReceiveViewController() = default;

void ReceiveViewController::viewDidLoad()
{
    // The button must exist before setUpPage(), which receives it.
    uploadButton = barButton(QStringLiteral("title_btn_upload"), [this] { onUpload(); });
    setUpPage(uploadButton);
    const int width = view()->width();

    showView = new plat::View(QRect(0, 10, width, 50), view());
    showView->setBackgroundColor(plat::Color::white());
    nameLabel = new plat::Label(QRect(10, 0, width - 20, 50), showView);
    nameLabel->setTextColor(plat::Color::gray());
    nameLabel->setFont(plat::Font::systemFont(13));
    nameLabel->setText(QStringLiteral("回复：") + sendName);

    // The text area starts at 70: the strip's last row is 59, plus 1, plus a gap of 10.
    addTextArea(showView->frame().bottom() + 1 + 10);
}

void ReceiveViewController::onUpload()
{
    if (checkTextFilled())
        send(QStringLiteral("7"), receiveId, msgid, uploadButton);
}
