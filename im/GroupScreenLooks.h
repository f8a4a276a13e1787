#pragma once

#include <QColor>

// What the chat-group screens share in looks.
namespace GroupScreenLooks {

// Badges, buttons and name labels of the group screens.
inline QColor accentColor()
{
    return QColor(96, 205, 246);
}

// Short text overlays: 1 s, 0.5 s on the invitation screen.
inline constexpr double kShortTextSeconds = 1.0;
inline constexpr double kInvitationTextSeconds = 0.5;

} // namespace GroupScreenLooks
