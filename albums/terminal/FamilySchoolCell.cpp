/*
 * Lays out one comment row from the texts and picture it is given, and sends a report through its
 * delegate. Each setter measures and places its own view, then relayout derives the row's height,
 * the bottom line and the button from the results. Positions build on the views above as they
 * stand at that moment, so the title goes first, then the text, then the thumbnail; a later change
 * higher up does not move the views below it.
 */
#include "FamilySchoolCell.h"

#include "familyschool/SMSClinet.h"

#include "platform/foundation/Values.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPointer>

namespace {

constexpr int kRowWidth = 320;

// Size of the word-wrapped text in whole points, rounded up so that no glyph is cut. The height of
// 10000 is just ample room to wrap in. Empty text is given height 0 so that it takes no space in
// the row.
QSize measured(const QString& text, const QFont& font, int width)
{
    const QRectF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text);
    return QSize(int(std::ceil(box.width())), text.isEmpty() ? 0 : int(std::ceil(box.height())));
}

} // namespace

FamilySchoolCell::FamilySchoolCell(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    headImage_ = new plat::ImageView(QRect(5, 5, 30, 30), this);
    auto makeLabel = [this] {
        auto* label = new plat::Label(QRect(), this);
        label->setBackgroundColor(plat::Color::clear());
        label->setNumberOfLines(0);
        return label;
    };
    titleLabel_ = makeLabel();
    titleLabel_->setFont(plat::Font::boldSystemFont(15));
    titleLabel_->setTextColor(plat::Color::rgb(0, 0, 255));
    timeLabel_ = makeLabel();
    timeLabel_->setFont(plat::Font::systemFont(11));
    timeLabel_->setTextColor(plat::Color::rgb(153, 102, 51));
    contentLabel_ = makeLabel();
    contentLabel_->setFont(plat::Font::systemFont(14));
    bottomLine_ = new plat::ImageView(QRect(5, 5, 280, 0), this);
    bottomLine_->lower();
    reportButton_ = new plat::Button(QRect(), this);
    reportButton_->setTitle(QStringLiteral("举报"));
    reportButton_->setTitleColor(plat::Color::black());
    reportButton_->titleLabel()->setFont(plat::Font::systemFont(12));
    reportButton_->setBackgroundColor(plat::Color::clear());
    reportButton_->addTarget([this] { reportBtnClicked(); });
    reportButton_->setHidden(true);
    relayout();
}

void FamilySchoolCell::setDelegate(FamilySchoolCellDelegate* delegate)
{
    m_delegate = delegate;
    // Clearing the delegate hides the button again.
    reportButton_->setHidden(delegate == nullptr);
}

void FamilySchoolCell::setTitleText(const QString& text)
{
    titleText_ = text;
    titleLabel_->setText(text);
    titleLabel_->setFrame(QRect(15, 10, 180, 20));
    relayout();
}

void FamilySchoolCell::setTimeText(const QString& text)
{
    timeText_ = text;
    timeLabel_->setText(text);
    const QSize size = measured(text, timeLabel_->font(), 255);
    // The width is subtracted from 310 to keep the right edge fixed: a time 60 wide starts at 250.
    timeLabel_->setFrame(QRect(310 - size.width(), 15, size.width(), size.height()));
    relayout();
}

void FamilySchoolCell::setContentText(const QString& text)
{
    contentText_ = text;
    contentLabel_->setText(text);
    // Measured 255 wide so that the text keeps clear of the report button.
    const QSize size = measured(text, contentLabel_->font(), 255);
    // With the title's height of 20 the text starts at 30. The title's height is read now, so
    // setting the title afterwards leaves the text where it is.
    contentLabel_->setFrame(QRect(15, titleLabel_->height() + 10, size.width(), size.height()));
    relayout();
}

void FamilySchoolCell::setThumbnailImage(const QPixmap& image)
{
    thumbnailImage_ = image;
    // The view is made for the first real picture only. A null image later empties it but keeps
    // it, so the row keeps the 60 points it takes.
    if (!thumbnailView_ && !image.isNull()) {
        thumbnailView_ = new plat::ImageView(QRect(60, 20, 60, 60), this);
        thumbnailView_->setBackgroundColor(plat::Color::rgb(0, 0, 255));
        thumbnailView_->show();
    }
    if (thumbnailView_) {
        thumbnailView_->setImage(image);
        const QRect f = thumbnailView_->frame();
        // Under the text (the row's height has room for it there).
        thumbnailView_->setFrame(QRect(f.x(), contentLabel_->frame().bottom() + 1, f.width(), f.height()));
    }
    relayout();
}

void FamilySchoolCell::relayout()
{
    // The time label is not counted, as it sits beside the title. A title of 20 and a text of 34
    // give 69, or 129 with a thumbnail.
    const int h =
        titleLabel_->height() + contentLabel_->height() + (thumbnailView_ ? thumbnailView_->height() : 0) + 15;
    setFrame(QRect(frame().topLeft(), QSize(kRowWidth, h)));
    bottomLine_->setFrame(QRect(0, h, kRowWidth, 1));
    bottomLine_->setImage(plat::Image::named(QStringLiteral("list_bg")));
    bottomLine_->setStretchCaps(40, 40);
    // The button starts 15 above the text's end. In the row of 69 the text ends at 64, so the
    // button runs from 49 to 69, the row's lower edge. Its left edge at 282 is clear of the text,
    // which reaches 270 at most when wrapped to its 255.
    reportButton_->setFrame(QRect(282, contentLabel_->frame().bottom() + 1 - 15, 30, 20));
}

void FamilySchoolCell::reportBtnClicked()
{
    FamilySchoolCellDelegate* d = m_delegate.get();
    if (!d)
        return;
    // The delegate finds the comment by the row's tag, so the tag must be set before a tap. An
    // empty text cancels the report without any answer to OnReportRet.
    const QString text = d->OnCommentId(tag());
    if (text.isEmpty())
        return;
    QPointer<FamilySchoolCell> self(this);
    SMSClinet::sharedClient().report(
        text,
        [self](const QVariant& reply) {
            // The row or its delegate may be gone when the reply comes, so both are checked again.
            // Only a result of 1 counts as accepted.
            if (self && self->m_delegate.get())
                self->m_delegate.get()->OnReportRet(plat::intValue(plat::valueForKey(reply, QStringLiteral("result")))
                                                    == 1);
        },
        [self](const QVariant&, const plat::HttpError&) {
            // A failed request reaches the delegate just as a refusal does.
            if (self && self->m_delegate.get())
                self->m_delegate.get()->OnReportRet(false);
        });
}
