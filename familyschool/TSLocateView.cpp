/*
 * Builds a two-column year and month picker and reports the choice by notification rather than by
 * a return value or delegate. The constructor fills provinces and cities, selects the rows of the
 * given month and copies their texts into Year and Month; didSelectRow keeps those two current as
 * the wheels turn. locate and cancel both go through close, which starts the removal, and then
 * post MonthChangedNotification. closing_ lets only the first of them post.
 */
#include "TSLocateView.h"

#include "familyschool/FamilySchoolLog.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <QDate>

namespace {
constexpr int kFirstYear = 2001;
constexpr int kBarHeight = 44;
} // namespace

TSLocateView::TSLocateView(const QString& title, const QString& month)
{
    setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.4));
    const int currentYear = QDate::currentDate().year();
    // Newest year first, so row r holds currentYear - r; the row arithmetic further down depends
    // on this order.
    for (int year = currentYear; year >= kFirstYear; --year)
        provinces << QStringLiteral("%1年").arg(year);
    for (int m = 1; m <= 12; ++m)
        cities << QStringLiteral("%1月").arg(m);

    sheet_ = new plat::View(QRect(0, 0, 320, SheetHeight), this);
    sheet_->setBackgroundColor(plat::Color::white());
    auto* bar = new plat::View(QRect(0, 0, 320, kBarHeight), sheet_);
    bar->setBackgroundColor(plat::Color::rgb(245, 245, 245));
    cancelButton = new plat::Button(QRect(0, 0, 70, kBarHeight), bar);
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->setTitleColor(plat::Color::gray());
    cancelButton->addTarget([this] { cancel(); });
    locateButton = new plat::Button(QRect(250, 0, 70, kBarHeight), bar);
    locateButton->setTitle(QStringLiteral("确定"));
    locateButton->setTitleColor(plat::Color::rgb(36, 181, 253));
    locateButton->addTarget([this] { locate(); });
    titleLabel = new plat::Label(QRect(70, 0, 180, kBarHeight), bar);
    titleLabel->setTextAlignment(Qt::AlignHCenter);
    titleLabel->setFont(plat::Font::boldSystemFont(16));
    titleLabel->setText(title);

    locatePicker = new plat::PickerView(QRect(0, kBarHeight, 320, SheetHeight - kBarHeight), sheet_);
    locatePicker->setDelegate(this);
    locatePicker->setDataSource(this);

    // With 2025 as the current year, "202403" gives 2024 and 3, hence year row 2025 - 2024 = 1 and
    // month row 3 - 1 = 2.
    const int givenYear = month.left(4).toInt();
    const int givenMonth = month.mid(4).toInt();
    locatePicker->selectRow(1, 1, true);
    locatePicker->reloadComponent(1);
    locatePicker->selectRow(currentYear - givenYear, 0, false);
    locatePicker->selectRow(givenMonth - 1, 1, false);
    locatePicker->reloadAllComponents();
    // Read back from the picker instead of from `month`, so the texts match the rows it really
    // holds; value() gives an empty text for a row outside the list.
    Year = provinces.value(locatePicker->selectedRowInComponent(0));
    Month = cities.value(locatePicker->selectedRowInComponent(1));
}

int TSLocateView::numberOfRowsInComponent(plat::PickerView*, int component)
{
    if (component == 0)
        return int(provinces.size());
    if (component == 1)
        return int(cities.size());
    return 0;
}

QString TSLocateView::titleForRow(plat::PickerView*, int row, int component)
{
    if (component == 0)
        return provinces.value(row);
    if (component == 1)
        return cities.value(row);
    return {};
}

void TSLocateView::didSelectRow(plat::PickerView*, int row, int component)
{
    if (component == 0)
        Year = provinces.value(row);
    else if (component == 1)
        Month = cities.value(row);
}

void TSLocateView::showInView(QWidget* host, int contentOffset)
{
    setFrame(QRect(0, contentOffset, host->width(), host->height()));
    sheet_->setFrame(QRect(0, host->height() - SheetHeight, host->width(), SheetHeight));
    setAlpha(1);
    if (auto* view = qobject_cast<plat::View*>(host))
        view->addSubview(this);
    else {
        // setParent hides a widget, so a host that is not a plat::View needs the explicit show().
        setParent(host);
        show();
    }
    raise();
}

void TSLocateView::close()
{
    // Set before the fade, so a second tap in the 300 ms before removal makes locate and cancel
    // return without posting.
    closing_ = true;
    setAlpha(0);
    setUserInteractionEnabled(false);
    plat::after(
        300, [this] { removeFromSuperview(); }, this);
}

void TSLocateView::locate()
{
    if (closing_)
        return;
    close();
    // Drops the unit at the end: "2024年" becomes "2024" and "3月" becomes "3", which is padded to
    // give "202403". qMin keeps chopped() within its valid range when a text is empty.
    const QString year = Year.chopped(qMin<qsizetype>(1, Year.size()));
    const QString month = Month.chopped(qMin<qsizetype>(1, Month.size()));
    const QString chosen = month.size() == 1 ? year + QLatin1Char('0') + month : year + month;
    qCInfo(lcFamilySchool).noquote() << "data:" + chosen;
    plat::NotificationCenter::defaultCenter().postNotificationName(MonthChangedNotification, chosen);
}

void TSLocateView::cancel()
{
    if (closing_)
        return;
    close();
    plat::NotificationCenter::defaultCenter().postNotificationName(MonthChangedNotification, QString(""));
}
