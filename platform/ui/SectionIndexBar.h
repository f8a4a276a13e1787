#pragma once

#include "platform/ui/View.h"

#include <QStringList>

#include <functional>

namespace plat {

// The strip of section index titles at a table's right edge: a touch on a
// title (or a finger sliding over them) reports that title's position.
class SectionIndexBar : public View {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 18;

    explicit SectionIndexBar(QWidget* parent = nullptr);

    QStringList titles() const { return titles_; }
    void setTitles(const QStringList& titles);
    void setOnChoose(std::function<void(int index)> onChoose) { onChoose_ = std::move(onChoose); }

    // Wide enough for the widest title.
    int preferredWidth() const;
    // The title's position under a point of the bar; -1 when none.
    int indexAt(const QPoint& point) const;
    // Test hook: a touch on the title at `index`; false when there is none.
    bool tapIndex(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect titleRect(int index) const;
    void choose(int index);

    QStringList titles_;
    std::function<void(int)> onChoose_;
    int lastChosen_ = -1;
};

} // namespace plat
