#pragma once

#include "platform/ui/TableViewCell.h"

#include <QString>

class TavoContactPhotosView;

// A row of the contact card: title at the left, detail at the right, and on
// the feed row a strip of the person's latest pictures.
class TavoContactPhotosTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit TavoContactPhotosTableViewCell(const QString& reuseIdentifier = QStringLiteral("cellIdentifier"));

    // Row 0 remark, 1 shared files, 2 feed pictures (addresses split at ",").
    void configureCellWithContactInfo(const QString& value, int row);
    TavoContactPhotosView* contactPhotosView();
    void prepareForReuse();

protected:
    void layoutSubviews() override;

private:
    TavoContactPhotosView* photos_ = nullptr;
};
