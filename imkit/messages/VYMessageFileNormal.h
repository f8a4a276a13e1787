/*
 * Declares the plain file kind, which adds no fields and so uses the archive methods of
 * VYMessageFile unchanged.
 */
#pragma once

#include "imkit/messages/VYMessageFile.h"

// A file: the payload carries its name, address and size.
class VYMessageFileNormal : public VYMessageFile {
public:
    VYMessageFileNormal();
    explicit VYMessageFileNormal(Unnumbered tag) : VYMessageFile(tag) {}

    static std::shared_ptr<VYMessageFileNormal> initWithChatType(qint32 chatType, const QString& toId,
                                                                 const QString& filePath);

    // copyOf takes the kind to create from the static type of *this, so each concrete kind needs
    // this override.
    std::shared_ptr<VYMessage> copy() const override { return copyOf(*this); }

    QString className() const override { return QStringLiteral("VYMessageFileNormal"); }

protected:
    bool writeTypeFields(QVariantList& array) const override;
    bool readTypeFields(const QVariantList& array) override;
};
