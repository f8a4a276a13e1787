/*
 * Raises a desktop banner for a received chat message and opens the chat when the banner is
 * clicked. messageArrived builds the title and text from the row that listedRow prepares, and
 * leaves openChat to the banner as its click action. openChat looks at the screens afresh, since
 * they may have changed by the time of the click.
 */
#include "im/ChatBanners.h"

#include "app/screens/ScreenEntries.h"
#include "im/IMServerManager.h"
#include "im/MessageCenterTableviewCell.h"
#include "services/ConversationRow.h"
#include "services/sqliteADO.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// The row as the conversation list would draw it, names looked up as it does.
ConversationRow listedRow(const ADTChatMessage& row)
{
    ConversationRow listed;
    listed.message = row;
    const bool group = row.m_chatType == ADTChatMessage::kChatGroup;
    // In a group m_chatId names the group, so the member is looked up by m_oppositeChaterId; in
    // other chats m_chatId is the user. An unknown user leaves memberName unset.
    if (const auto member = sqliteADO::queryChaterWithUserId(group ? row.m_oppositeChaterId : row.m_chatId))
        listed.memberName = member->m_strName;
    if (group)
        listed.groupName = sqliteADO::nameOfGroup(row.m_chatId);
    return listed;
}

} // namespace

void ChatBanners::messageArrived(const ADTChatMessage& row)
{
    plat::Application* app = plat::Application::sharedApplication();
    if (row.m_isFromSelf || !app || !app->isUserAway())
        return;
    const ConversationRow listed = listedRow(row);
    const QString body = MessageCenterTableviewCell::previewText(listed);
    if (body.isEmpty())
        return; // a file: the lists do not show it either
    // The click may come long after this call returns, so the handler holds its own copy of the
    // row, with the title as the name.
    ADTChatMessage chat = row;
    chat.m_strOppositeSideName = MessageCenterTableviewCell::titleText(listed);
    app->showThreadBanner(row.m_chatId, chat.m_strOppositeSideName, body, [chat] { openChat(chat); });
}

void ChatBanners::openChat(const ADTChatMessage& row)
{
    plat::Window* window = plat::Window::keyWindow();
    plat::ViewController* front = window ? window->rootViewController() : nullptr;
    if (!front)
        return;
    // Walks to the topmost presented screen, so the chat opens over it and not beneath.
    while (front->presentedViewController())
        front = front->presentedViewController();
    // The open chat holds the chat slot while it is shown.
    IMServerManager& chat = IMServerManager::sharedInstance();
    // A delegate that is null or no view controller gives null here, and the chat is then
    // presented.
    auto* shown = dynamic_cast<plat::ViewController*>(chat.delegate());
    if (shown && shown->isVisible() && chat.conversation() && chat.conversation()->conversationId() == row.m_chatId)
        return;
    if (plat::ViewController* screen = ScreenEntries::chat(row))
        front->presentViewController(screen, true);
}
