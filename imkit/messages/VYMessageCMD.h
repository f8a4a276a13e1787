#pragma once

#include "imkit/messages/VYMessage.h"

// A command. Only ever received; it is packed with the action in the text
// slot, and read from an element after the time when a peer sends one there.
class VYMessageCMD : public VYMessage {
public:
    VYMessageCMD();
    explicit VYMessageCMD(Unnumbered tag) : VYMessage(tag) {}

    QString action;

    std::shared_ptr<VYMessage> copy() const override { return copyOf(*this); }

    QString className() const override { return QStringLiteral("VYMessageCMD"); }
    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

protected:
    bool writeTypeFields(QVariantList& array) const override;
    bool readTypeFields(const QVariantList& array) override;
};
