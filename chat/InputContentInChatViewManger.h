#pragma once

#include <QVariantMap>

// Stand-in of the emoji-input manager: it keeps the two emoji tables the
// application loads at start-up (text code -> image code).
class InputContentInChatViewManger {
public:
    static InputContentInChatViewManger& sharedInstance();

    // An empty table is nothing.
    QVariantMap Global_TopicEmoji() const { return topicEmoji_; }
    void setGlobal_TopicEmoji(const QVariantMap& table) { topicEmoji_ = table; }
    QVariantMap Global_WebEmoji() const { return webEmoji_; }
    void setGlobal_WebEmoji(const QVariantMap& table) { webEmoji_ = table; }

private:
    InputContentInChatViewManger() = default;
    QVariantMap topicEmoji_;
    QVariantMap webEmoji_;
};
