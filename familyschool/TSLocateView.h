#pragma once

#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

#include <QStringList>

namespace plat {
class Button;
class Label;
} // namespace plat

// Posted when the month sheet closes; its object is the chosen month
// "yyyyMM", or the empty text when the user cancelled.
inline constexpr char MonthChangedNotification[] = "MonthChangedNotification";

// The year-and-month sheet of the message lists: years from this year down
// to 2001 and the twelve months, with "取消" and "确定". It covers the view
// it is shown in (dimming it) with the sheet at the bottom, and takes itself
// away 0.3 s after either button.
class TSLocateView : public plat::View, public plat::PickerViewDataSource, public plat::PickerViewDelegate {
    Q_OBJECT
public:
    static constexpr int SheetHeight = 260;

    // `month` "yyyyMM" is selected; a month outside the picker's years and
    // months selects the nearest row.
    TSLocateView(const QString& title, const QString& month);

    plat::Label* titleLabel = nullptr;
    plat::PickerView* locatePicker = nullptr;
    plat::Button* cancelButton = nullptr;
    plat::Button* locateButton = nullptr;
    QStringList provinces; // "2025年", "2024年", ... "2001年"
    QStringList cities;    // "1月" ... "12月"
    QString Year;
    QString Month;

    void showInView(QWidget* host, int contentOffset);
    void cancel();
    void locate();

    int numberOfComponentsInPickerView(plat::PickerView*) override { return 2; }
    int numberOfRowsInComponent(plat::PickerView* pickerView, int component) override;
    QString titleForRow(plat::PickerView* pickerView, int row, int component) override;
    void didSelectRow(plat::PickerView* pickerView, int row, int component) override;

private:
    void close();
    bool closing_ = false;
    plat::View* sheet_ = nullptr;
};
