#pragma once

#include "emoji/EmojiManager.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QString>

// One set of emotions the emotion panel offers.
struct TavoEmotionManager {
    QString emotionName;
    QList<EmojiManager::Emotion> emotions;
};

class TavoEmotionManagerViewDelegate {
public:
    virtual ~TavoEmotionManagerViewDelegate() = default;
    virtual void didSelecteEmotion(const EmojiManager::Emotion& emotion, const plat::IndexPath& indexPath) {}
};

class TavoEmotionManagerViewDataSource {
public:
    virtual ~TavoEmotionManagerViewDataSource() = default;
    virtual int numberOfEmotionManagers() { return 0; }
    virtual const TavoEmotionManager* emotionManagerForColumn(int column) { return nullptr; }
    virtual QList<TavoEmotionManager> emotionManagersAtManager() { return {}; }
};

// The emotion panel under the chat's input bar: the first set's emotions in
// a grid of 44-point keys, eight a row.
class TavoEmotionManagerView : public plat::View {
    Q_OBJECT
public:
    static constexpr int kKey = 36;

    explicit TavoEmotionManagerView(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(TavoEmotionManagerViewDelegate* delegate) { delegate_ = delegate; }
    void setDataSource(TavoEmotionManagerViewDataSource* dataSource) { dataSource_ = dataSource; }
    bool isShowEmotionStoreButton() const { return showStore_; }
    void setIsShowEmotionStoreButton(bool shows) { showStore_ = shows; }
    void reloadData();
    // The key of an emotion of the first set (for the screen's tests).
    QWidget* emotionKeyAtIndex(int index) const { return keys_.value(index); }

private:
    plat::WeakDelegate<TavoEmotionManagerViewDelegate> delegate_;
    plat::WeakDelegate<TavoEmotionManagerViewDataSource> dataSource_;
    bool showStore_ = true;
    QList<QWidget*> keys_;
};
