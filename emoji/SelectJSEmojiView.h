#pragma once

#include "emoji/EmojiTable.h"

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QStringList>

namespace plat {
class Button;
}

// Hears which festival emoji was picked.
class SelectJSEmojiViewDelegate {
public:
    virtual ~SelectJSEmojiViewDelegate() = default;
    virtual void selectedJSEmoji(const QString& imageCode, const QString& textCode, int index) = 0;
};

// One page of the ten festival emoji ("[57]" ... "[66]"): two rows of five
// 56 x 56 pictures, each centred in a square cell a fifth of the screen wide.
class SelectJSEmojiView : public plat::View {
    Q_OBJECT
public:
    explicit SelectJSEmojiView(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(SelectJSEmojiViewDelegate* delegate) { m_delegate = delegate; }

    // The page's own table: the festival pairs (text code -> image code).
    const EmojiTable& Global_TopicEmoji() const { return table_; }
    const QStringList& m_arrOri() const { return ori_; }
    const QStringList& m_arrTran() const { return tran_; }

    void emojiBtnClicked(plat::Button* button);
    plat::Button* emojiButton(int index) const { return buttons_.value(index); }

private:
    plat::WeakDelegate<SelectJSEmojiViewDelegate> m_delegate;
    EmojiTable table_;
    QStringList ori_;
    QStringList tran_;
    QList<plat::Button*> buttons_;
};
