#pragma once

#include "platform/ui/View.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// The time above a chat bubble: the time centred between two short rules.
class TimeHeaderView : public plat::View {
    Q_OBJECT
public:
    explicit TimeHeaderView(const QRect& frame, QWidget* parent = nullptr);

    // "今天HH:mm" for a time of today, "昨天HH:mm" for yesterday, else
    // "MM-dd HH:mm"; a time text shorter than "yyyy-MM-dd HH:mm" keeps the
    // label's text. The label and the rules take `hidden`.
    void setTime(const QString& time, bool hidden);
    // The text the label reads for a time (empty for a too short text).
    static QString textForTime(const QString& time);

    plat::Label* timeLabel() const { return m_timeLab; }

private:
    plat::ImageView* leftLine = nullptr;
    plat::Label* m_timeLab = nullptr;
    plat::ImageView* rightLine = nullptr;
};
