/*
 * Lays out the first emotion set as a grid of buttons and reports a tap to the delegate with the
 * emotion and its index. Keys are built only by reloading, which uses the view's size and data
 * source at that moment.
 */
#include "chat/socketchat/TavoEmotionManagerView.h"

#include "platform/ui/Button.h"

namespace {
constexpr int kPerRow = 8;
} // namespace

TavoEmotionManagerView::TavoEmotionManagerView(const QRect& frame, QWidget* parent) : View(frame, parent) {}

void TavoEmotionManagerView::reloadData()
{
    qDeleteAll(keys_);
    keys_.clear();
    auto* source = dataSource_.get();
    if (!source || source->numberOfEmotionManagers() <= 0)
        return;
    const TavoEmotionManager* manager = source->emotionManagerForColumn(0);
    if (!manager)
        return;
    // Eight keys leave nine gaps: a width of 320 gives (320 - 288) / 9 = 3.
    const int gap = (width() - kPerRow * kKey) / (kPerRow + 1);
    // A height of 200 gives 190 / 42 = 4 rows, so emotions past the 32nd get no key.
    const int rows = std::max(1, (height() - 10) / (kKey + 6));
    for (int i = 0; i < manager->emotions.size() && i < rows * kPerRow; ++i) {
        const EmojiManager::Emotion emotion = manager->emotions[i];
        auto* key = new plat::Button(
            QRect(gap + (i % kPerRow) * (kKey + gap), 8 + (i / kPerRow) * (kKey + 6), kKey, kKey), this);
        key->setImage(emotion.coverPicture.scaled(QSize(28, 28) * emotion.coverPicture.devicePixelRatio(),
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
        key->addTarget([this, emotion, i] {
            if (auto* d = delegate_.get())
                d->didSelecteEmotion(emotion, plat::IndexPath::forRow(i, 0));
        });
        key->show();
        keys_ << key;
    }
}
