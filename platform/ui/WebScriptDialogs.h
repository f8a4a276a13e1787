#pragma once

#include <QPointer>
#include <QStringList>

class QWidget;

namespace plat {

class AlertView;

// The dialogs a page's scripts raise (alert, confirm, prompt), shown over the
// web view in the app's own alert style, one at a time, each with "确定".
// Never a desktop box and never modal beyond the page: the screen's own
// buttons (back, 关闭) stay usable. The page's script does not wait for them
// (the engine is answered at once). A page that raises more than a few before
// the user has read them is stopped from raising any more, as browsers do,
// until the user loads another page.
class WebScriptDialogs {
public:
    // The dialogs cover `page` (the web view), which owns them.
    explicit WebScriptDialogs(QWidget* page);
    ~WebScriptDialogs();

    // Shows the message, or queues it behind the one shown. False when the
    // page may raise no more and nothing is shown.
    bool raise(const QString& message);
    // The user moved on (another page, back, reload): the dialogs go and the
    // page may raise dialogs again.
    void clear();
    // Whether the page has a dialog up or was stopped from raising more: its
    // script may be raising them in a loop that never ends.
    bool inUse() const { return shown_ || refused_; }
    // The page raises none until clear() (its dialogs still on their way
    // when the page is stopped).
    void refuse() { refused_ = true; }
    // Keeps the shown dialog over the whole page.
    void layout();

    // Test hook: the dialog on screen.
    AlertView* shown() const { return shown_.data(); }

private:
    void showNext();

    QWidget* page_;
    QPointer<AlertView> shown_;
    QStringList waiting_;
    bool refused_ = false;
};

} // namespace plat
