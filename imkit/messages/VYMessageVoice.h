#pragma once

#include "imkit/messages/VYMessage.h"

// A voice message: an Opus file under Documents, carried whole in the payload.
class VYMessageVoice : public VYMessage {
public:
    VYMessageVoice();
    explicit VYMessageVoice(Unnumbered tag) : VYMessage(tag) {}

    // fileName: the name the voice engine gave the recording ("upload/….opus").
    static std::shared_ptr<VYMessageVoice> initWithChatType(qint32 chatType, const QString& toId,
                                                            const QString& fileName, qint32 duration);

    QString fileName;    // relative to Documents
    qint32 duration = 0; // whole seconds
    QString path;        // absolute
    bool isPlayed = false;

    std::shared_ptr<VYMessage> copy() const override { return copyOf(*this); }
    bool saveReceivedFiles() override;
    void discardReceivedFiles() override;

    QString className() const override { return QStringLiteral("VYMessageVoice"); }
    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

protected:
    bool writeTypeFields(QVariantList& array) const override;
    bool readTypeFields(const QVariantList& array) override;

private:
    // A received recording not yet written (fileName empty until it is).
    QByteArray receivedData_;
    bool unsaved_ = false;
    bool wroteFile_ = false; // the file at path is this received message's own
};
