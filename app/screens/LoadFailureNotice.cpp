#include "app/screens/LoadFailureNotice.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <algorithm>

namespace {

// The list's background while it is empty after a failed load: the text in
// the space under the list's header, which stays in place as the list moves.
class EmptyListText : public plat::View {
public:
    EmptyListText(const QString& text, plat::TableView* list) : list_(list)
    {
        setBackgroundColor(plat::Color::clear());
        label_ = new plat::Label(this);
        label_->setNumberOfLines(0);
        label_->setLineBreakMode(plat::Label::LineBreakMode::WordWrapping);
        label_->setTextAlignment(Qt::AlignCenter);
        label_->setTextColor(plat::Color::rgb(140, 140, 140));
        label_->setFont(plat::Font::systemFont(15));
        label_->setText(text);
    }
    QString text() const { return label_->text(); }

protected:
    void layoutSubviews() override
    {
        // Under the list's header and any rows it keeps for itself.
        constexpr int kMargin = 20;
        constexpr int kHeight = 80;
        const int top = std::min(list_->contentSize().height(), height() - kHeight - kMargin);
        label_->setFrame(QRect(kMargin, std::max(0, top) + kMargin, width() - 2 * kMargin, kHeight));
    }

private:
    plat::TableView* list_;
    plat::Label* label_ = nullptr;
};

// The text in a screen's own view while it has nothing else to show.
class EmptyViewText : public plat::Label {
public:
    EmptyViewText(const QString& text, QWidget* view) : plat::Label(view)
    {
        setNumberOfLines(0);
        setLineBreakMode(plat::Label::LineBreakMode::WordWrapping);
        setTextAlignment(Qt::AlignCenter);
        setTextColor(plat::Color::rgb(140, 140, 140));
        setFont(plat::Font::systemFont(15));
        setText(text);
        setFrame(QRect(20, 40, view->width() - 40, 80));
        setAutoresizingMask(plat::View::FlexibleWidth);
        raise();
        show();
    }
};

EmptyViewText* emptyViewTextOf(const QWidget* view)
{
    if (!view)
        return nullptr;
    // By its C++ type: it has no meta-object of its own to look it up by.
    for (QObject* child : view->children())
        if (auto* text = dynamic_cast<EmptyViewText*>(child))
            return text;
    return nullptr;
}

} // namespace

void LoadFailureNotice::show(const QString& text, QWidget* view, plat::TableView* emptyList)
{
    GlowboxHelper::showMsg(text, view);
    if (!emptyList)
        return;
    clear(emptyList);
    emptyList->setBackgroundView(new EmptyListText(text, emptyList));
}

void LoadFailureNotice::showInEmptyView(const QString& text, QWidget* emptyView, QWidget* screenView)
{
    GlowboxHelper::showMsg(text, screenView ? screenView : emptyView);
    if (!emptyView)
        return;
    clear(emptyView);
    new EmptyViewText(text, emptyView);
}

void LoadFailureNotice::clear(QWidget* listOrView)
{
    if (auto* list = qobject_cast<plat::TableView*>(listOrView)) {
        if (auto* shown = dynamic_cast<EmptyListText*>(list->backgroundView())) {
            list->setBackgroundView(nullptr);
            shown->deleteLater();
        }
    } else if (EmptyViewText* shown = emptyViewTextOf(listOrView)) {
        shown->hide();
        shown->deleteLater();
    }
}

QString LoadFailureNotice::textIn(const QWidget* listOrView)
{
    if (const auto* list = qobject_cast<const plat::TableView*>(listOrView)) {
        const auto* shown = dynamic_cast<const EmptyListText*>(list->backgroundView());
        return shown ? shown->text() : QString();
    }
    const EmptyViewText* shown = emptyViewTextOf(listOrView);
    return shown && !shown->isHidden() ? shown->text() : QString();
}
