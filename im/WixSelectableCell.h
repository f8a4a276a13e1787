#pragma once

#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace plat {
class Label;
class TableView;
} // namespace plat

// A row of the contacts' grouped list: a name and a selection state (no
// check, full check, half check) for a selection mode that the contacts tab
// keeps off, so no check mark is ever drawn.
class WixSelectableCell : public plat::TableViewCell {
    Q_OBJECT
public:
    enum State { kNoCheck = 0, kFullCheck = 1, kHalfCheck = 2 };

    explicit WixSelectableCell(const QString& reuseIdentifier);

    plat::Label* itemText = nullptr;
    QPointer<plat::TableView> parentTable;

    int selectableCellState() const { return state_; }
    void check();
    void uncheck();
    void halfCheck();
    // Full check becomes no check, anything else full check; the new state.
    int toggleCheck();

protected:
    void layoutSubviews() override;
    // Lays out the name; subclasses place their pictures around it.
    virtual void setupInterface();

private:
    int state_ = kNoCheck;
};
