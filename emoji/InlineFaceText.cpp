/*
 * Pairs pictures with face texts by position: the n-th U+FFFC in the view's text belongs to the
 * n-th entry of pictureTexts_. For a face, shouldChangeTextInRange runs twice: an outer call that
 * inserts the attachment, and a nested one, raised by that insertion, that records its text. The
 * bookkeeping reads the text as it stood before the change, so the delegate has to ask before the
 * view is edited.
 */
#include "emoji/InlineFaceText.h"

#include "emoji/EmojiManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextAttachment.h"

#include <algorithm>
#include <memory>

namespace {

constexpr QChar kPicture = QChar::ObjectReplacementCharacter;

int picturesBefore(const QString& text, int position)
{
    return int(text.left(position).count(kPicture));
}

} // namespace

bool InlineFaceText::shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& replacement)
{
    const QString shown = view->text();
    const bool ourPicture = replacement == QString(kPicture) && isInsertingPicture();
    if (!replacement.isEmpty() && !ourPicture) {
        const EmojiTable& faces = EmojiManager::sharedInstance().emojiTable();
        const qsizetype face = faces.values().indexOf(replacement);
        if (face >= 0) {
            auto picture =
                std::make_shared<plat::TextAttachment>(plat::Image::named(faces.keys().at(face)), pictureSize_);
            // Set before the insertion because the nested call reads it, both to let the picture
            // through and to record its text.
            insertingText_ = replacement;
            view->setSelectedRange(range);
            view->insertAttachment(picture);
            insertingText_.clear();
            return false;
        }
    }
    // Keep the picture texts in step with the pictures the change removes or adds.
    const int first = picturesBefore(shown, range.location);
    const int removed = int(shown.mid(range.location, range.length).count(kPicture));
    // Removal repeats at one index because the list closes up. With pictures at 1 and 3 and the
    // range {1, 3}, first is 0 and removed is 2, so entry 0 goes twice.
    for (int i = 0; i < removed && first < pictureTexts_.size(); ++i)
        pictureTexts_.removeAt(first);
    if (replacement == QString(kPicture))
        pictureTexts_.insert(std::min<qsizetype>(first, pictureTexts_.size()), insertingText_);
    return true;
}

QString InlineFaceText::text(const plat::TextView* view) const
{
    return text(view, plat::Range{0, int(view->text().size())});
}

QString InlineFaceText::text(const plat::TextView* view, const plat::Range& range) const
{
    const QString shown = view->text();
    const int from = std::clamp(range.location, 0, int(shown.size()));
    const int to = std::clamp(range.location + range.length, from, int(shown.size()));
    // Skipping the pictures left of the range keeps the pairing: a range that begins after one
    // picture starts at entry 1.
    int picture = picturesBefore(shown, from);
    QString result;
    result.reserve(to - from);
    for (int i = from; i < to; ++i) {
        const QChar character = shown.at(i);
        if (character == kPicture && picture < pictureTexts_.size())
            result += pictureTexts_[picture++];
        else
            result += character;
    }
    return result;
}
