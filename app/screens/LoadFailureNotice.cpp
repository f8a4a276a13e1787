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

} // namespace

void LoadFailureNotice::show(const QString& text, QWidget* view, plat::TableView* emptyList)
{
    GlowboxHelper::showMsg(text, view);
    if (!emptyList)
        return;
    clear(emptyList);
    emptyList->setBackgroundView(new EmptyListText(text, emptyList));
}

void LoadFailureNotice::clear(plat::TableView* list)
{
    if (!list)
        return;
    if (auto* shown = dynamic_cast<EmptyListText*>(list->backgroundView())) {
        list->setBackgroundView(nullptr);
        shown->deleteLater();
    }
}

QString LoadFailureNotice::textIn(const plat::TableView* list)
{
    const auto* shown = list ? dynamic_cast<const EmptyListText*>(list->backgroundView()) : nullptr;
    return shown ? shown->text() : QString();
}
