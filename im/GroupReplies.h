#pragma once

#include "services/GroupMember.h"

#include <QList>
#include <QString>
#include <QVariant>

// How the chat-group commands' replies are read. A reply without `code`
// (or with a null one) is never a success, whatever the reading.
class GroupReplies {
public:
    // The member and candidate fetches and the quit: the integer value of
    // `code` is 0.
    static bool codeIsZero(const QVariant& reply);
    // Member removal and invitation: `code` written out is the text "0".
    static bool codeTextIsZero(const QVariant& reply);
    // Creation and dissolving: `value` is the text "成功".
    static bool valueIsSuccess(const QVariant& reply);
    // `value` as text; empty when missing.
    static QString valueText(const QVariant& reply);
    // Each entry of `list`, in order; entries that are not maps are skipped.
    static QList<GroupMember> membersOf(const QVariant& reply);
};
