#pragma once

#include "platform/ui/TableViewCell.h"

#include <QVariantMap>

class ClassIconImageView;

namespace plat {
class Label;
class View;
} // namespace plat

// A notice row of the older message centre: time and exact time at the
// top, a head picture with a name, the notice text and its platform. It
// shows fixed sample texts whatever it is given.
class MessageCenterNotiTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    MessageCenterNotiTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* m_timeLab = nullptr;
    plat::Label* m_accurateLab = nullptr;
    ClassIconImageView* m_headView = nullptr;
    plat::Label* m_nameLab = nullptr;
    plat::Label* m_content = nullptr;
    plat::Label* m_platformLab = nullptr;
    plat::View* m_sep = nullptr;
    QVariantMap info; // never kept: stays empty

    void setInfo(const QVariantMap& given);
};
