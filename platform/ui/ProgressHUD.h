#pragma once

#include "platform/ui/View.h"

#include <QPointer>

#include <functional>

namespace plat {

class ActivityIndicatorView;
class Label;

// A rounded dark panel laid over a view with a spinner or a picture, a main
// label and a detail label. It covers the whole view it is added to; while
// it shows a spinner (indeterminate mode) it takes every touch of that view,
// a text-only or picture panel lets touches through.
//
// showHUDAddedTo() makes one that is removed (and deleted) when it hides;
// hide(animated, afterDelay) hides it after a delay in seconds. Animations
// are instantaneous.
class ProgressHUD : public View {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Text, CustomView };

    // A HUD over `view`, not shown yet.
    explicit ProgressHUD(QWidget* view);
    ~ProgressHUD() override;

    static ProgressHUD* showHUDAddedTo(QWidget* view, bool animated = true);
    // Hides the newest HUD of the view; answers whether there was one.
    static bool hideHUDForView(QWidget* view, bool animated);
    static int hideAllHUDsForView(QWidget* view, bool animated);
    static ProgressHUD* HUDForView(QWidget* view);
    static QList<ProgressHUD*> allHUDsForView(QWidget* view);

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelaySeconds);
    bool isShowing() const { return showing_; }

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    QString labelText() const;
    void setLabelText(const QString& text);
    QString detailsLabelText() const;
    void setDetailsLabelText(const QString& text);
    void setLabelFont(const QFont& font);
    void setDetailsLabelFont(const QFont& font);
    // The picture shown in CustomView mode (the HUD owns it).
    void setCustomView(QWidget* view);
    qreal margin() const { return margin_; }
    void setMargin(qreal margin);
    qreal xOffset() const { return xOffset_; }
    void setXOffset(qreal offset);
    qreal yOffset() const { return yOffset_; }
    void setYOffset(qreal offset);
    void setMinSize(const QSize& size);
    void setCornerRadiusOfPanel(qreal radius);
    void setOpacity(qreal opacity);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    // Runs once the HUD has hidden.
    void setCompletionHandler(std::function<void()> handler) { completion_ = std::move(handler); }

    // Where the panel lies in the HUD (for tests and screenshots).
    QRect panelRect() const { return panel_; }

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followSuperview();
    void finish();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Mode mode_ = Mode::Indeterminate;
    ActivityIndicatorView* spinner_ = nullptr;
    Label* label_ = nullptr;
    Label* details_ = nullptr;
    QPointer<QWidget> customView_;
    qreal margin_ = 20;
    qreal xOffset_ = 0;
    qreal yOffset_ = 0;
    QSize minSize_;
    qreal panelRadius_ = 10;
    qreal opacity_ = 0.8;
    bool removeOnHide_ = false;
    bool showing_ = false;
    bool finished_ = false;
    quint64 hideGeneration_ = 0;
    QRect panel_;
    std::function<void()> completion_;
};

} // namespace plat
