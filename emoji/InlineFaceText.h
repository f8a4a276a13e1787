#pragma once

#include "platform/ui/TextView.h"

#include <QSizeF>
#include <QStringList>

// Faces typed into a text view show as their pictures: an inserted text that
// is one of the face table's texts (EmojiManager) goes in as the face's
// picture, one character of the view, and text() gives the view's text back
// with each picture as the face text it stands for. The owner, the view's
// delegate, passes every change it lets through to shouldChangeTextInRange.
class InlineFaceText {
public:
    explicit InlineFaceText(const QSizeF& pictureSize) : pictureSize_(pictureSize) {}

    // Whether the change goes in as it is. A face text is put in as its
    // picture here instead (asking the delegate once more, with the picture's
    // character), and answers false.
    bool shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& replacement);
    // The view's text with every picture as its face text.
    QString text(const plat::TextView* view) const;
    // The same for the characters of `range` of the view's text.
    QString text(const plat::TextView* view, const plat::Range& range) const;
    // A face picture is being put in: the delegate's second question is for it.
    bool isInsertingPicture() const { return !insertingText_.isEmpty(); }

private:
    QSizeF pictureSize_;
    // The texts of the pictures in the view, in the order they stand.
    QStringList pictureTexts_;
    QString insertingText_;
};
