#pragma once

#include "platform/ui/View.h"

#include <QPixmap>

namespace plat {

// A plain view filled with a picture repeated from its top-left corner (a
// pattern colour), drawn over its background colour.
class PatternView : public View {
    Q_OBJECT
public:
    explicit PatternView(const QPixmap& pattern, QWidget* parent = nullptr);

    QPixmap pattern() const { return pattern_; }
    void setPattern(const QPixmap& pattern);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pattern_;
};

} // namespace plat
