#pragma once

#include "familyschool/labelInHomeworkCell.h"

#include "services/ConversationRow.h"

#include "platform/ui/TableViewCell.h"

class ClassIconImageView;
namespace plat {
class Label;
}

// One conversation of the messages tab: the partner's or group's avatar and
// name, a one-line preview of the newest message (emoji drawn as pictures),
// its date and time, and the unread count over the avatar. Every part is
// set anew by setValueData, so a reused cell keeps nothing of its last row.
class MessageCenterTableviewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit MessageCenterTableviewCell(const QString& reuseIdentifier = QStringLiteral("reuseIdentifier"));

    void setValueData(const ConversationRow& row);
    // Converts the emoji codes of a text and shows it as the preview.
    void analyze(const QString& text);

    // The unread badge: the count below 100, else "99+"; empty for none.
    static QString badgeText(qint64 unread);
    // "month-day HH:mm" of a stored "yyyy-MM-dd HH:mm:ss" time; empty for
    // a time text of any other form.
    static QString timeText(const QString& storedTime);
    // The preview as typed (emoji codes not yet converted).
    static QString previewText(const ConversationRow& row);
    // The title: the partner's stored name, or the group's.
    static QString titleText(const ConversationRow& row);

    // The line each row draws along its bottom.
    static QColor lineColor();
    // The look every row of the messages tab shares: no selection colour,
    // that line across the whole width, a white content view.
    static void applyRowLook(plat::TableViewCell* cell);

    ClassIconImageView* m_headView = nullptr;
    plat::Label* m_name = nullptr;
    plat::Label* m_time = nullptr;
    labelInHomeworkCell* m_content = nullptr;
    plat::Label* m_badge = nullptr;
    ADTChatMessage m_currentMsg;

protected:
    void layoutSubviews() override;
};
