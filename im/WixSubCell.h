#pragma once

#include "im/WixSelectableCell.h"

namespace plat {
class Button;
class RemoteImageView;
} // namespace plat

// A group or person row of the contacts tab: a 32 pt picture and the name
// in bold. For a person the picture loads the head image and is a button.
class WixSubCell : public WixSelectableCell {
    Q_OBJECT
public:
    explicit WixSubCell(const QString& reuseIdentifier = QStringLiteral("WixSubCell"));

    // The person's user id, or the group's id.
    QString userimid;
    plat::Button* imagebutton = nullptr;
    plat::RemoteImageView* picture = nullptr;

    // A group row: the name and the bundle picture; the picture takes no taps.
    void showGroup(const QString& name, const QString& groupId, const QString& pictureName);
    // A person row: the name and the head image loaded from `imageAddress`.
    void showPerson(const QString& name, const QString& userId, const QString& imageAddress);

protected:
    void setupInterface() override;
};
