#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QPixmap>
#include <QString>

namespace plat {
class Button;
class ImageView;
class Label;
} // namespace plat

class FamilySchoolCellDelegate {
public:
    virtual ~FamilySchoolCellDelegate() = default;
    // The text to report for the row tagged `commentId`.
    virtual QString OnCommentId(int commentId) = 0;
    // Whether the report was accepted.
    virtual void OnReportRet(bool accepted) = 0;
};

// One photo comment of the album comment lists: the writer's name, the time
// (right-aligned at 310), the text, an optional thumbnail, a bottom line and
// a "举报" button. It lays itself out and takes the height its content needs
// whenever a text or picture is set. The report button shows only on a row
// with a delegate: a report needs the delegate's text.
class FamilySchoolCell : public plat::View {
    Q_OBJECT
public:
    explicit FamilySchoolCell(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(FamilySchoolCellDelegate* delegate);
    FamilySchoolCellDelegate* delegate() const { return m_delegate.get(); }

    QString titleText() const { return titleText_; }
    void setTitleText(const QString& text);
    QString contentText() const { return contentText_; }
    void setContentText(const QString& text);
    QString timeText() const { return timeText_; }
    void setTimeText(const QString& text);
    QPixmap thumbnailImage() const { return thumbnailImage_; }
    void setThumbnailImage(const QPixmap& image);

    plat::Label* titleLabel() const { return titleLabel_; }
    plat::Label* timeLabel() const { return timeLabel_; }
    plat::Label* contentLabel() const { return contentLabel_; }
    plat::ImageView* thumbnailView() const { return thumbnailView_; }
    plat::ImageView* bottomLine() const { return bottomLine_; }
    plat::Button* reportButton() const { return reportButton_; }

    void reportBtnClicked();

private:
    void relayout();

    plat::WeakDelegate<FamilySchoolCellDelegate> m_delegate;
    QString titleText_, contentText_, timeText_;
    QPixmap thumbnailImage_;
    plat::ImageView* headImage_ = nullptr;
    plat::Label* titleLabel_ = nullptr;
    plat::Label* timeLabel_ = nullptr;
    plat::Label* contentLabel_ = nullptr;
    plat::ImageView* bottomLine_ = nullptr;
    plat::Button* reportButton_ = nullptr;
    plat::ImageView* thumbnailView_ = nullptr;
};
