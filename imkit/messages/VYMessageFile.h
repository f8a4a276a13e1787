#pragma once

#include "imkit/messages/VYMessage.h"

// Common base of the two file kinds; never constructed itself.
class VYMessageFile : public VYMessage {
public:
    QString fileName;
    QString remoteUrl; // download address of the uploaded file
    QString localPath; // absolute path of the local file
    qint64 fileSize = 0;

    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

protected:
    VYMessageFile() = default;
    explicit VYMessageFile(Unnumbered tag) : VYMessage(tag) {}
};
