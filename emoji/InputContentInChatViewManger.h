#pragma once

#include "emoji/ADTInsertEmojiCellNode.h"
#include "emoji/EmojiTable.h"

#include "platform/ui/Geometry.h"

#include <QList>
#include <QString>

namespace plat {
class TextView;
}

// The emoji tables of the app and the bookkeeping of the emoji inserted into
// the chat input, one object for the process (main thread only).
//
// An inserted emoji shows in the editor as a picture that takes one
// placeholder character (U+FFFC) of the editor's text; the text to send
// carries its text code ("[#谢谢]") there instead. The manager keeps one
// record per emoji, ordered by position and kept in step with every edit,
// and rebuilds the text to send from them.
//
// An input counts its editor's text (each emoji as its placeholder) plus the
// text codes of its emoji; once the count reaches kMaxLength only deleting
// goes in (a paste made below it goes in whole). The editor's
// delegate (the input bar) wires an editor to the manager like this:
//
//   bool shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& text) override
//   {
//       auto& emoji = InputContentInChatViewManger::sharedInstance();
//       if (!emoji.acceptsChange(view->text().size(), range, text))
//           return false;
//       emoji.textWillChange(range, text.size());
//       return true;
//   }
//   void textViewDidChange(plat::TextView* view) override
//   {
//       InputContentInChatViewManger::sharedInstance().setCurrentWordContent(view->text());
//   }
//
// and an emoji picked on the panel goes in with insertEmoji(); "发送" sends
// getFinalSendString() (trimmed), then calls clearInputConten().
class InputContentInChatViewManger {
public:
    static constexpr int kMaxLength = 300;
    // The size of an emoji picture in the chat input, in points.
    static constexpr int kInlineEmojiSize = 18;

    static InputContentInChatViewManger& sharedInstance();

    // Text code -> image code, loaded by the application delegate from the
    // bundle table "EmotionImage" before any screen exists; the chat emoji
    // panel shows its entries in order. Empty when the table is missing.
    const EmojiTable& Global_TopicEmoji() const { return topicEmoji_; }
    void setGlobal_TopicEmoji(const EmojiTable& table) { topicEmoji_ = table; }
    // The web table "webEmoji": its values are image codes too.
    const EmojiTable& Global_WebEmoji() const { return webEmoji_; }
    void setGlobal_WebEmoji(const EmojiTable& table) { webEmoji_ = table; }

    // --- Bookkeeping of the chat input ---

    // Whether a change of the editor's text may happen: a deletion always
    // may; anything else only while the count before it is below kMaxLength.
    bool acceptsChange(qsizetype textLength, plat::Range range, const QString& replacement) const;
    // Keeps the records in step with a change about to happen: the records
    // whose placeholder the range covers are dropped, the ones behind it move
    // by the change in length. Called for every accepted change.
    void textWillChange(plat::Range range, qsizetype replacementLength);
    // Whether an emoji with this text code fits: its placeholder and its
    // code on top of what the input counts now.
    bool canInsertEmoji(const QString& textCode) const;
    // The chat view's road of a picked emoji: when it fits, the picture named
    // by the image code goes into the editor at the cursor (through the
    // editor's delegate, like typing) and is recorded. Answers whether it
    // went in; when it does not fit nothing changes.
    bool insertEmoji(plat::TextView* editor, const QString& imageCode, const QString& textCode, int index);

    // Records an emoji whose placeholder went in just before m_insertIndex.
    void insertEmojiNode(const ADTInsertEmojiCellNode& node);
    // Keeps a copy of the editor's whole text after each change (a null
    // text is ignored). The editor refuses changes past the limit, so the
    // copy always equals what the editor shows.
    void setCurrentWordContent(const QString& text);
    // The two halves of a deletion of `range` (textWillChange does both):
    // dropping the records whose placeholder lies in the range, and moving
    // the records behind it back by its length.
    void deleteEmojisWith(plat::Range range);
    void refreshInsertIndexOfEmodeWith(plat::Range range);

    // The text to send: the kept copy with each placeholder replaced by its
    // emoji's text code. Clears the kept copy; the records stay until
    // clearInputConten().
    QString getFinalSendString();
    // Drops every record (the kept copy is not touched).
    void clearInputConten();

    // lengthOfWordChar() + lengthOfEmoji().
    int length() const { return lengthOfWordChar() + lengthOfEmoji(); }
    // The summed lengths of the text codes of the recorded emoji.
    int lengthOfEmoji() const { return length_; }
    // The length of the kept copy (0 when there is none).
    int lengthOfWordChar() const { return int(inputContent_.size()); }

    // The records, ordered by position.
    const QList<ADTInsertEmojiCellNode>& emojiNodes() const { return nodes_; }
    // The kept copy of the editor's text; null when nothing is kept.
    QString inputContent() const { return inputContent_; }

private:
    InputContentInChatViewManger() = default;

    EmojiTable topicEmoji_;
    EmojiTable webEmoji_;
    QList<ADTInsertEmojiCellNode> nodes_;
    QString inputContent_;
    int length_ = 0;
};
