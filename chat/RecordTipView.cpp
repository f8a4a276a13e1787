/*
 * Draws the hint box for recording a voice message: a see-through background, a picture near the
 * top and a line of text at the bottom. The two state setters change picture and text together,
 * while setVolumeIndex swaps just the picture, so the text of the last state stays. Picture
 * changes go through showIcon, which also keeps the name that iconName() returns.
 */
#include "chat/RecordTipView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <algorithm>

RecordTipView::RecordTipView(const QRect& frame, QWidget* parent) : plat::ImageView(frame, parent)
{
    setUserInteractionEnabled(true);
    setImage(plat::Image::named(QStringLiteral("record_bg")));
    setAlpha(0.7);
    m_tipIcon = new plat::ImageView(QRect((frame.width() - 30) / 2, 20, 30, 50), this);
    m_tipIcon->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    m_tipText = new plat::Label(this);
    m_tipText->setFrame(QRect(0, frame.height() - 30, frame.width(), 20));
    m_tipText->setTextAlignment(Qt::AlignCenter);
    m_tipText->setFont(plat::Font::systemFont(14));
    m_tipText->setTextColor(Qt::white);
    showIcon(QStringLiteral("record_animate_1"));
    m_tipText->setText(QStringLiteral("手指上滑,取消发送"));
}

void RecordTipView::showIcon(const QString& name)
{
    iconName_ = name;
    m_tipIcon->setImage(plat::Image::named(name));
    // Centred on the present width, so the picture follows a box resized since the last change.
    m_tipIcon->setFrame(QRect((width() - 30) / 2, 20, 30, 50));
}

void RecordTipView::setWhiteState()
{
    showIcon(QStringLiteral("record_animate_1"));
    m_tipText->setText(QStringLiteral("按住说话,松开发送"));
    m_tipText->setTextColor(Qt::white);
}

void RecordTipView::setRedState()
{
    showIcon(QStringLiteral("voicesearch_nonetwork"));
    m_tipText->setText(QStringLiteral("松开手指,取消发送"));
    m_tipText->setTextColor(Qt::white);
}

int RecordTipView::pictureForLevel(int level)
{
    // Level 5 gives 7 and level 7 gives 9 (9.8 cut). Level 0 would give 0, below the first
    // picture, so the clamp lifts it to 1.
    return std::clamp(int(level / 10.0 * 14), 1, 14);
}

void RecordTipView::setVolumeIndex(int level)
{
    showIcon(QStringLiteral("record_animate_%1").arg(pictureForLevel(level)));
}
