/*
 * Draws a rounded panel over a host view and carries it from show to hide. The HUD is a child
 * widget as large as the host, kept so by an event filter, and layoutSubviews() works out where
 * inside it the panel, indicator and labels go; paintEvent() fills only that panel. Hiding ends in
 * finish(), which disposes of a HUD that is to be removed and then runs the completion handler.
 * From then on finished_ makes show(), hide() and the lookups pass it over until Qt deletes it.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/dispatch/DelayClock.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace plat {

ProgressHUD::ProgressHUD(QWidget* view) : View(nullptr)
{
    spinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
    label_ = new Label(this);
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(QColor(255, 255, 255));
    label_->setTextAlignment(Qt::AlignHCenter);
    label_->setLineBreakMode(Label::LineBreakMode::Clipping);
    details_ = new Label(this);
    details_->setFont(Font::boldSystemFont(12));
    details_->setTextColor(QColor(255, 255, 255));
    details_->setTextAlignment(Qt::AlignHCenter);
    details_->setNumberOfLines(0);
    details_->setLineBreakMode(Label::LineBreakMode::WordWrapping);
    // An explicitly hidden child stays hidden when its parent is shown; without this the HUD would
    // appear along with the view before show() is called.
    QWidget::hide();
    if (view) {
        setParent(view);
        view->installEventFilter(this);
        followSuperview();
    }
    setMode(Mode::Indeterminate);
}

ProgressHUD::~ProgressHUD() = default;

ProgressHUD* ProgressHUD::showHUDAddedTo(QWidget* view, bool animated)
{
    if (!view)
        return nullptr;
    auto* hud = new ProgressHUD(view);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(animated);
    return hud;
}

QList<ProgressHUD*> ProgressHUD::allHUDsForView(QWidget* view)
{
    QList<ProgressHUD*> huds;
    if (!view)
        return huds;
    for (QObject* child : view->children()) {
        if (auto* hud = qobject_cast<ProgressHUD*>(child); hud && !hud->finished_)
            huds << hud;
    }
    return huds;
}

// QWidget::raise() moves a child to the end of its parent's list, so the last entry is the topmost
// HUD: with A and then B shown, showing A again makes A the answer.
ProgressHUD* ProgressHUD::HUDForView(QWidget* view)
{
    const QList<ProgressHUD*> huds = allHUDsForView(view);
    return huds.isEmpty() ? nullptr : huds.last();
}

bool ProgressHUD::hideHUDForView(QWidget* view, bool animated)
{
    ProgressHUD* hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(QWidget* view, bool animated)
{
    const QList<ProgressHUD*> huds = allHUDsForView(view);
    for (ProgressHUD* hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return int(huds.size());
}

void ProgressHUD::show(bool)
{
    if (finished_)
        return;
    ++hideGeneration_; // a show cancels a pending delayed hide
    // Set before the layout below, which makes the spinner visible only while showing_ is true.
    showing_ = true;
    followSuperview();
    QWidget::show();
    raise();
    if (mode_ == Mode::Indeterminate)
        spinner_->startAnimating();
    layoutSubviews();
}

void ProgressHUD::hide(bool)
{
    if (finished_)
        return;
    showing_ = false;
    spinner_->stopAnimating();
    QWidget::hide();
    finish();
}

void ProgressHUD::hide(bool animated, double afterDelaySeconds)
{
    // Each delayed hide takes a new number, and the callback acts only if that number is still
    // current. A later delayed hide therefore replaces an earlier one: with hides after 1 and 3
    // seconds asked for in turn, only the second takes effect.
    const quint64 generation = ++hideGeneration_;
    const int ms = int(std::lround(std::max(0.0, afterDelaySeconds) * 1000));
    DelayClock::schedule(ms, this, [this, animated, generation] {
        if (generation == hideGeneration_)
            hide(animated);
    });
}

void ProgressHUD::finish()
{
    QPointer<ProgressHUD> self(this);
    if (removeOnHide_) {
        // Deletion waits for the event loop, so the HUD stays among the view's children for a
        // while; this flag keeps the lookups from returning it and a second hide() from finishing
        // it again.
        finished_ = true;
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        deleteLater();
    }
    if (completion_) {
        // Emptied before the call, so a handler runs at most once and may set a new one for the
        // next hide.
        auto completion = std::exchange(completion_, {});
        completion();
    }
}

void ProgressHUD::setMode(Mode mode)
{
    mode_ = mode;
    // Only a spinning HUD holds the user back; messages let touches through.
    setUserInteractionEnabled(mode == Mode::Indeterminate);
    if (mode == Mode::Indeterminate && showing_)
        spinner_->startAnimating();
    else if (mode != Mode::Indeterminate)
        spinner_->stopAnimating();
    if (customView_)
        customView_->setVisible(mode == Mode::CustomView);
    layoutSubviews();
    update();
}

QString ProgressHUD::labelText() const
{
    return label_->text();
}

void ProgressHUD::setLabelText(const QString& text)
{
    label_->setText(text);
    layoutSubviews();
}

QString ProgressHUD::detailsLabelText() const
{
    return details_->text();
}

void ProgressHUD::setDetailsLabelText(const QString& text)
{
    details_->setText(text);
    layoutSubviews();
}

void ProgressHUD::setLabelFont(const QFont& font)
{
    label_->setFont(font);
    layoutSubviews();
}

void ProgressHUD::setDetailsLabelFont(const QFont& font)
{
    details_->setFont(font);
    layoutSubviews();
}

void ProgressHUD::setCustomView(QWidget* view)
{
    if (customView_ != view)
        delete customView_.data();
    customView_ = view;
    if (view) {
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Set after setParent(), since Qt hides a widget it moves to a new parent.
        view->setVisible(mode_ == Mode::CustomView);
    }
    layoutSubviews();
}

void ProgressHUD::setMargin(qreal margin)
{
    margin_ = margin;
    layoutSubviews();
}

void ProgressHUD::setXOffset(qreal offset)
{
    xOffset_ = offset;
    layoutSubviews();
}

void ProgressHUD::setYOffset(qreal offset)
{
    yOffset_ = offset;
    layoutSubviews();
}

void ProgressHUD::setMinSize(const QSize& size)
{
    minSize_ = size;
    layoutSubviews();
}

void ProgressHUD::setCornerRadiusOfPanel(qreal radius)
{
    panelRadius_ = radius;
    update();
}

void ProgressHUD::setOpacity(qreal opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void ProgressHUD::followSuperview()
{
    if (QWidget* view = parentWidget())
        setGeometry(view->rect());
}

bool ProgressHUD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followSuperview();
    return View::eventFilter(watched, event);
}

void ProgressHUD::layoutSubviews()
{
    if (!label_)
        return;
    const int m = int(std::lround(margin_));
    // Four margins: one on each side within the panel and one on each side outside it. In a HUD
    // 320 wide with a margin of 20 the text gets at most 240, and the panel around it 280.
    const int maxWidth = std::max(0, width() - 4 * m);
    QSize content;
    QWidget* indicator = nullptr;
    if (mode_ == Mode::Indeterminate)
        indicator = spinner_;
    else if (mode_ == Mode::CustomView && customView_)
        indicator = customView_;
    if (indicator)
        content = indicator->size();
    const bool hasLabel = !label_->text().isEmpty();
    const bool hasDetails = !details_->text().isEmpty();
    QSize labelSize = hasLabel ? label_->sizeThatFits(QSize()) : QSize();
    labelSize.setWidth(std::min(labelSize.width(), maxWidth));
    QSize detailsSize = hasDetails ? details_->sizeThatFits(QSize(maxWidth, 0)) : QSize();
    detailsSize.setWidth(std::min(detailsSize.width(), maxWidth));
    const int spacing = 4;
    int contentHeight = content.height();
    int contentWidth = content.width();
    for (const QSize& s : {labelSize, detailsSize}) {
        // A label without text has an empty size and adds neither height nor spacing. An indicator
        // 40 high over a label 20 high gives 40 + 4 + 20 = 64, and a panel of 104 with margins of
        // 20.
        if (s.isEmpty())
            continue;
        contentHeight += (contentHeight > 0 ? spacing : 0) + s.height();
        contentWidth = std::max(contentWidth, s.width());
    }
    QSize panel(contentWidth + 2 * m, contentHeight + 2 * m);
    panel = panel.expandedTo(minSize_);
    QRect r(QPoint(), panel);
    r.moveCenter(rect().center() + QPoint(int(std::lround(xOffset_)), int(std::lround(yOffset_))));
    panel_ = r;

    int y = r.top() + (r.height() - contentHeight) / 2;
    if (indicator) {
        // QRect::center() rounds towards the top left, so the 1 evens out the sides for even
        // widths: in a panel 100 wide from 0 the centre is 49, and an indicator 40 wide lands at
        // 30 with 30 left over on its right.
        indicator->move(r.center().x() - indicator->width() / 2 + 1, y);
        y += indicator->height() + spacing;
    }
    spinner_->setVisible(mode_ == Mode::Indeterminate && showing_);
    label_->setVisible(hasLabel);
    if (hasLabel) {
        label_->setGeometry(r.center().x() - labelSize.width() / 2 + 1, y, labelSize.width(), labelSize.height());
        y += labelSize.height() + spacing;
    }
    details_->setVisible(hasDetails);
    if (hasDetails)
        details_->setGeometry(r.center().x() - detailsSize.width() / 2 + 1, y, detailsSize.width(),
                              detailsSize.height());
    update();
}

void ProgressHUD::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(std::lround(opacity_ * 255))));
    painter.drawRoundedRect(QRectF(panel_), panelRadius_, panelRadius_);
}

void ProgressHUD::mousePressEvent(QMouseEvent* event)
{
    // An accepted press stops here; an ignored one would be passed on to the view underneath,
    // which is the parent.
    event->accept();
}

void ProgressHUD::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace plat
