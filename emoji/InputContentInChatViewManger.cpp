#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/Image.h"
#include "platform/ui/TextAttachment.h"
#include "platform/ui/TextView.h"

#include <algorithm>

namespace {

// The character an inline picture takes in an editor's text.
constexpr QChar kPlaceholder(0xFFFC);

} // namespace

InputContentInChatViewManger& InputContentInChatViewManger::sharedInstance()
{
    static InputContentInChatViewManger manager;
    return manager;
}

bool InputContentInChatViewManger::acceptsChange(qsizetype textLength, plat::Range, const QString& replacement) const
{
    if (replacement.isEmpty())
        return true;
    // What the input counts before the change decides, so a paste made below
    // the limit goes in whole (a long text is never cut in mid-sentence).
    return textLength + length_ < kMaxLength;
}

void InputContentInChatViewManger::textWillChange(plat::Range range, qsizetype replacementLength)
{
    deleteEmojisWith(range);
    const qint64 shift = qint64(replacementLength) - range.length;
    if (shift == 0)
        return;
    for (ADTInsertEmojiCellNode& node : nodes_) {
        if (node.m_insertIndex > range.location)
            node.m_insertIndex += shift;
    }
}

bool InputContentInChatViewManger::canInsertEmoji(const QString& textCode) const
{
    return length() + 1 + textCode.size() <= kMaxLength;
}

bool InputContentInChatViewManger::insertEmoji(plat::TextView* editor, const QString& imageCode,
                                               const QString& textCode, int index)
{
    if (!editor || textCode.isEmpty())
        return false;
    // Counted from the editor itself, whatever copy was kept last.
    if (editor->text().size() + 1 + length_ + textCode.size() > kMaxLength)
        return false;
    auto picture = std::make_shared<plat::TextAttachment>(plat::Image::named(imageCode),
                                                          QSizeF(kInlineEmojiSize, kInlineEmojiSize));
    if (!editor->insertAttachment(picture))
        return false;
    ADTInsertEmojiCellNode node;
    node.m_oriEmo = imageCode;
    node.m_tranEmo = textCode;
    node.m_selectedEmojiIndex = index;
    node.m_insertIndex = editor->selectedRange().location;
    insertEmojiNode(node);
    setCurrentWordContent(editor->text());
    return true;
}

void InputContentInChatViewManger::insertEmojiNode(const ADTInsertEmojiCellNode& node)
{
    // After every record at or before its place, so records stay in text order.
    const auto at =
        std::upper_bound(nodes_.begin(), nodes_.end(), node.m_insertIndex,
                         [](qint64 index, const ADTInsertEmojiCellNode& n) { return index < n.m_insertIndex; });
    nodes_.insert(at, node);
    length_ += int(node.m_tranEmo.size());
}

void InputContentInChatViewManger::setCurrentWordContent(const QString& text)
{
    if (!text.isNull())
        inputContent_ = text;
}

void InputContentInChatViewManger::deleteEmojisWith(plat::Range range)
{
    if (range.length <= 0)
        return;
    // A record's placeholder is at m_insertIndex - 1: it is covered when it
    // lies in location ... location + length - 1.
    QList<ADTInsertEmojiCellNode> kept;
    for (ADTInsertEmojiCellNode& node : nodes_) {
        if (node.m_insertIndex > range.location && node.m_insertIndex <= range.end()) {
            node.m_isDeleted = true;
            length_ -= int(node.m_tranEmo.size());
        } else {
            kept.append(node);
        }
    }
    nodes_ = kept;
}

void InputContentInChatViewManger::refreshInsertIndexOfEmodeWith(plat::Range range)
{
    for (ADTInsertEmojiCellNode& node : nodes_) {
        if (node.m_insertIndex > range.location)
            node.m_insertIndex -= range.length;
    }
}

QString InputContentInChatViewManger::getFinalSendString()
{
    QString text = inputContent_.isNull() ? QString("") : inputContent_;
    // From the last record back, so the positions of the earlier ones hold.
    for (auto it = nodes_.crbegin(); it != nodes_.crend(); ++it) {
        const qsizetype at = std::clamp<qint64>(it->m_insertIndex - 1, 0, text.size());
        if (at < text.size() && text.at(at) == kPlaceholder)
            text.replace(at, 1, it->m_tranEmo);
        else
            text.insert(at, it->m_tranEmo); // a record out of step never eats a typed character
    }
    inputContent_ = QString();
    return text;
}

void InputContentInChatViewManger::clearInputConten()
{
    nodes_.clear();
    length_ = 0;
}
