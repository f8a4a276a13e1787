/*
 * Shows a box with a title, a list and a cancel button over the key window and reports the outcome
 * to a delegate. show() covers the window, loads the rows and lays out the panel; a chosen row or
 * the cancel button tells the delegate first and then runs close(), which hides the box and has it
 * deleted later. Boxes on screen sit in one shared list in the order they were shown, and
 * current() takes the last.
 */
#include "platform/ui/TableAlertView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"

#include <QPainter>
#include <QPainterPath>

namespace plat {

namespace {
QList<QPointer<TableAlertView>>& shownAlerts()
{
    static QList<QPointer<TableAlertView>> list;
    return list;
}
constexpr int kPanelWidth = 280;
constexpr int kTitleHeight = 48;
constexpr int kButtonHeight = 44;
} // namespace

TableAlertView::TableAlertView(const QString& title, const QString& cancelButtonTitle, TableViewDataSource* dataSource,
                               TableAlertViewDelegate* delegate)
    : delegate_(delegate)
{
    titleLabel_ = new Label(this);
    titleLabel_->setText(title);
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    table_ = new TableView(QRect(0, 0, kPanelWidth, RowHeight), TableViewStyle::Plain, this);
    table_->setRowHeight(RowHeight);
    table_->setDataSource(dataSource);
    table_->setDelegate(this);
    cancel_ = new Button(this);
    cancel_->setTitle(cancelButtonTitle);
    cancel_->setTitleColor(Color::systemBlue());
    cancel_->titleLabel()->setFont(Font::boldSystemFont(17));
    cancel_->addTarget([this] {
        // The delegate may delete the box during the call, so close() runs only if it still
        // exists.
        QPointer<TableAlertView> self(this);
        if (delegate_)
            delegate_->tableAlertCancel(this);
        if (self)
            close();
    });
}

TableAlertView::~TableAlertView()
{
    // Covers a box deleted without close(), for example along with its parent.
    shownAlerts().removeAll(this);
}

QString TableAlertView::title() const
{
    return titleLabel_->text();
}

void TableAlertView::show()
{
    if (shown_)
        return;
    coverKeyWindow(this);
    shown_ = true;
    shownAlerts().append(this);
    // layoutSubviews() sizes the panel by the row count, so the rows are loaded before it.
    table_->reloadData();
    QWidget::show();
    raise();
    layoutSubviews();
}

void TableAlertView::dismissWithChoice()
{
    close();
}

void TableAlertView::close()
{
    // A delegate that calls dismissWithChoice() while being told has closed the box already; the
    // second close() then does nothing.
    if (closing_ || !shown_)
        return;
    closing_ = true;
    shown_ = false;
    shownAlerts().removeAll(this);
    hide();
    // close() is reached from callbacks of the button and the table, so the box and these children
    // must outlive the call.
    deleteLater();
}

bool TableAlertView::tapRowAtIndexPath(const IndexPath& indexPath)
{
    return shown_ && table_->tapRowAtIndexPath(indexPath);
}

bool TableAlertView::clickCancelButton()
{
    return shown_ && cancel_->tap();
}

TableAlertView* TableAlertView::current()
{
    auto& list = shownAlerts();
    list.removeAll(nullptr);
    return list.isEmpty() ? nullptr : list.last().data();
}

void TableAlertView::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    QPointer<TableAlertView> self(this);
    if (delegate_)
        delegate_->didSelectRowAtIndexPath(this, indexPath);
    if (self)
        close();
}

void TableAlertView::layoutSubviews()
{
    const int rows = table_->numberOfRowsInSection(0);
    // At least one row high and at most five: no rows give a panel of 48 + 44 + 44 = 136, eight
    // rows 48 + 220 + 44 = 312.
    const int tableHeight = RowHeight * std::clamp(rows, 1, VisibleRows);
    const int panelHeight = kTitleHeight + tableHeight + kButtonHeight;
    panel_ = QRect((width() - kPanelWidth) / 2, (height() - panelHeight) / 2, kPanelWidth, panelHeight);
    titleLabel_->setFrame(QRect(panel_.left() + 10, panel_.top(), kPanelWidth - 20, kTitleHeight));
    table_->setFrame(QRect(panel_.left(), panel_.top() + kTitleHeight, kPanelWidth, tableHeight));
    // QRect::bottom() is top + height - 1, hence the + 1; paintEvent() computes the same edge for
    // its line.
    cancel_->setFrame(QRect(panel_.left(), panel_.bottom() + 1 - kButtonHeight, kPanelWidth, kButtonHeight));
}

void TableAlertView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
    QPainterPath path;
    path.addRoundedRect(panel_, 12, 12);
    painter.fillPath(path, QColor(248, 248, 248));
    painter.setPen(Color::separator());
    painter.drawLine(panel_.left(), panel_.top() + kTitleHeight, panel_.right(), panel_.top() + kTitleHeight);
    const int buttonTop = panel_.bottom() + 1 - kButtonHeight;
    painter.drawLine(panel_.left(), buttonTop, panel_.right(), buttonTop);
}

} // namespace plat
