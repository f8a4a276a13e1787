#pragma once

#include "platform/ui/View.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace plat {

class TabBarItem;

// The bar of tabs at the bottom of a tab bar controller: 49 points high,
// each tab a picture over a title, with a red badge when its item has one.
class TabBar : public View {
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);

    void setItems(const QList<TabBarItem*>& items);
    QList<TabBarItem*> items() const;
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);

    QColor barTintColor() const { return barTint_; }
    void setBarTintColor(const QColor& color);
    void setBackgroundImage(const QPixmap& image);
    // Title colours of tabs whose item sets none.
    void setTitleColors(const QColor& normal, const QColor& selected);

    // Where a tab lies (for tests and for taps).
    QRect rectForTab(int index) const;
    // Runs when a finger lifts over a tab.
    void setTapHandler(std::function<void(int)> handler) { tapHandler_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QPointer<TabBarItem>> items_;
    int selected_ = -1;
    int pressed_ = -1;
    QColor barTint_ = QColor(248, 248, 248);
    QPixmap background_;
    QColor normalColor_ = QColor(146, 146, 146);
    QColor selectedColor_;
    std::function<void(int)> tapHandler_;
};

} // namespace plat
