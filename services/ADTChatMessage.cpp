/*
 * Copies a chat message for handing on, and tells JSON bodies from plain text.
 */
#include "services/ADTChatMessage.h"

#include "app/base/LocalTimeUtil.h"

#include <QJsonDocument>
#include <QJsonParseError>

ADTChatMessage ADTChatMessage::copy() const
{
    ADTChatMessage other = *this;
    // A new message supplies the starting values, so the marks reset below follow the defaults in
    // the class.
    const ADTChatMessage fresh;
    other.m_strTime = LocalTimeUtil::getCurrentTime();
    other.m_isScrollToBottom = fresh.m_isScrollToBottom;
    other.m_isSearched = fresh.m_isSearched;
    other.attid = fresh.attid;
    return other;
}

bool ADTChatMessage::isJsonBody(const QString& body)
{
    // Only an object or an array counts; most bodies are plain words.
    const QString trimmed = body.trimmed();
    // Spares plain text the parser. A body such as "[hi]" passes here but fails to parse, so it
    // still counts as text.
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray());
}
