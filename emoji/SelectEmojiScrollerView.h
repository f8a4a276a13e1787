#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QStringList>

namespace plat {
class Button;
}

// Hears which emoji of the chat emoji panel was picked.
class SelectEmojiScrollerViewDelegate {
public:
    virtual ~SelectEmojiScrollerViewDelegate() = default;
    // The image code (the picture's name), the text code and the entry's index.
    virtual void selectedOriEmoji(const QString& imageCode, const QString& textCode, int index) = 0;
};

// The chat emoji panel: the first 47 pairs of the topic table
// (InputContentInChatViewManger::Global_TopicEmoji) as a scrolling grid of
// 40 x 40 pictures in seven columns, entry i of the table being button i.
// It only reports picks; the chat view inserts the emoji.
class SelectEmojiScrollerView : public plat::ScrollView {
    Q_OBJECT
public:
    static constexpr int kEmojiCount = 47;
    static constexpr int kColumns = 7;

    explicit SelectEmojiScrollerView(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(SelectEmojiScrollerViewDelegate* delegate) { m_delegate = delegate; }

    // Image codes and text codes in the table's order.
    const QStringList& m_arrOri() const { return ori_; }
    const QStringList& m_arrTran() const { return tran_; }

    void emojiBtnClicked(plat::Button* button);
    // The button of entry `index`, or null.
    plat::Button* emojiButton(int index) const { return buttons_.value(index); }

private:
    plat::WeakDelegate<SelectEmojiScrollerViewDelegate> m_delegate;
    QStringList ori_;
    QStringList tran_;
    QList<plat::Button*> buttons_;
};
