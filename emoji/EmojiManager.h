#pragma once

#include "emoji/EmojiTable.h"

#include <QList>
#include <QPixmap>
#include <QString>

// The catalogue of the 85 faces of the face keyboard, over the bundle table
// "emojitable": face code ("[001]" ... "[085]") -> the emoji text the
// keyboard types (a colour emoji character). Each face's picture is the
// bundle picture named by its code. One object for the process.
class EmojiManager {
public:
    // A face as the chat kit's emotion panel shows it.
    struct Emotion {
        QString picturePath; // the bundle file of the picture
        QPixmap coverPicture;
        QString text; // what choosing it types
    };

    static constexpr int kFaceCount = 85;

    static EmojiManager& sharedInstance();

    // The face table, in the file's order; empty when the bundle lacks it.
    const EmojiTable& emojiTable() const { return emojiTable_; }
    // The emoji text of a face code, or a null text.
    QString queryEmotionText(const QString& faceCode) const { return emojiTable_.value(faceCode); }
    // The 85 faces in code order, made on first use.
    const QList<Emotion>& emotions();
    // The text with every emoji text of the table replaced by its face code.
    QString replaceEmojiText(const QString& text) const;

    // "[%03d]" of a face number.
    static QString faceCode(qint64 number);

private:
    EmojiManager();

    EmojiTable emojiTable_;
    QList<Emotion> emotions_;
};
