#include "platform/ui/SectionIndexBar.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Touches.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace plat {

namespace {
constexpr int kRowHeight = 15;
}

SectionIndexBar::SectionIndexBar(QWidget* parent) : View(parent)
{
    setBackgroundColor(Color::clear());
    // A finger sliding along the titles goes from title to title; the
    // table behind does not scroll with it.
    setKeepsDrags(this);
}

void SectionIndexBar::setTitles(const QStringList& titles)
{
    titles_ = titles;
    update();
}

QRect SectionIndexBar::titleRect(int index) const
{
    // The titles stand centred in the bar's height.
    const int top = std::max(0, (height() - int(titles_.size()) * kRowHeight) / 2);
    return QRect(0, top + index * kRowHeight, width(), kRowHeight);
}

int SectionIndexBar::preferredWidth() const
{
    const QFontMetrics metrics(Font::systemFont(11));
    int widest = 0;
    for (const QString& title : titles_)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    return std::max(kMinimumWidth, widest + 6);
}

int SectionIndexBar::indexAt(const QPoint& point) const
{
    for (int i = 0; i < titles_.size(); ++i)
        if (titleRect(i).contains(point))
            return i;
    return -1;
}

void SectionIndexBar::choose(int index)
{
    if (index < 0 || index >= titles_.size() || index == lastChosen_)
        return;
    lastChosen_ = index;
    if (onChoose_)
        onChoose_(index);
}

bool SectionIndexBar::tapIndex(int index)
{
    if (index < 0 || index >= titles_.size() || !isVisible())
        return false;
    lastChosen_ = -1;
    choose(index);
    lastChosen_ = -1;
    return true;
}

void SectionIndexBar::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    QPainter painter(this);
    painter.setFont(Font::systemFont(11));
    painter.setPen(Color::fromHexString(QStringLiteral("23baff")));
    for (int i = 0; i < titles_.size(); ++i)
        painter.drawText(titleRect(i), Qt::AlignCenter, titles_.at(i));
}

void SectionIndexBar::mousePressEvent(QMouseEvent* event)
{
    lastChosen_ = -1;
    choose(indexAt(event->position().toPoint()));
    event->accept();
}

void SectionIndexBar::mouseMoveEvent(QMouseEvent* event)
{
    // The finger that slides along the titles goes by its height alone: a
    // strip this narrow is easily left sideways on the way.
    choose(indexAt(QPoint(width() / 2, event->position().toPoint().y())));
    event->accept();
}

} // namespace plat
