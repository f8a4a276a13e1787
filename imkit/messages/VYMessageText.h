/*
 * Declares the text kind, which adds one string to the base message and carries it in the payload
 * and the archive.
 */
#pragma once

#include "imkit/messages/VYMessage.h"

class VYMessageText : public VYMessage {
public:
    VYMessageText();
    /* Leaves mType at the base's 0, which is Text; the archive's own value is read afterwards by
       initWithCoder. */
    explicit VYMessageText(Unnumbered tag) : VYMessage(tag) {}

    static std::shared_ptr<VYMessageText> initWithChatType(qint32 chatType, const QString& toId,
                                                           const QString& messageText);

    QString messageText;

    std::shared_ptr<VYMessage> copy() const override { return copyOf(*this); }

    QString className() const override { return QStringLiteral("VYMessageText"); }
    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

protected:
    bool writeTypeFields(QVariantList& array) const override;
    bool readTypeFields(const QVariantList& array) override;
};
