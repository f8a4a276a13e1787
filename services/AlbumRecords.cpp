/*
 * Turns entries of album replies into typed records. Each fromJSON names its record to a
 * JSONModelReader, reads the keys one after another and lets finish() decide whether the record or
 * an error comes out. PTopicItem takes another path: it is filled from a table of keys, without
 * required ones, and its row height is worked out in a separate step.
 */
#include "AlbumRecords.h"

#include "JSONModelReader.h"
#include "KeyValueFill.h"

#include "platform/ui/Font.h"

#include <QFontMetricsF>

namespace {

// Short names for the last argument of each read, which decides whether a missing key rejects the
// entry.
constexpr auto R = JSONModelReader::Required;
constexpr auto O = JSONModelReader::Optional;

// One reader serves both album kinds, as the personal album inherits its fields from the class
// album. The template parameter makes the result the right type, and where names the record being
// read.
template <typename Model>
std::optional<Model> readAlbum(const QVariant& entry, const QString& where, QString* error)
{
    // No read below is checked on its own. The reader keeps track of failures, and a half-filled m
    // is given out only if finish() accepts it.
    JSONModelReader in(entry, where);
    Model m;
    m.aid = in.int32(QStringLiteral("aid"), R);
    m.uid = in.text(QStringLiteral("uid"), R);
    m.name = in.text(QStringLiteral("name"), R);
    m.username = in.text(QStringLiteral("username"), R);
    m.nickname = in.text(QStringLiteral("nickname"), R);
    m.userimage = in.text(QStringLiteral("userimage"), R);
    // Optional, like the description: an album without a cover or a description is still listed.
    m.url = in.text(QStringLiteral("url"), O);
    m.create_time = in.text(QStringLiteral("create_time"), R);
    m.size = in.int32(QStringLiteral("size"), R);
    m.description = in.text(QStringLiteral("description"), O);
    return in.finish(m, error);
}

} // namespace

std::optional<ClassPhotoGetAlbumsModel> ClassPhotoGetAlbumsModel::fromJSON(const QVariant& entry, QString* error)
{
    return readAlbum<ClassPhotoGetAlbumsModel>(entry, QStringLiteral("ClassPhotoGetAlbumsModel"), error);
}

std::optional<PersonPhotoGetAlbumsModel> PersonPhotoGetAlbumsModel::fromJSON(const QVariant& entry, QString* error)
{
    return readAlbum<PersonPhotoGetAlbumsModel>(entry, QStringLiteral("PersonPhotoGetAlbumsModel"), error);
}

// The ids aid, uid and pid are text in this record but numbers in PersonAlbumsPhoto, so the two
// photo kinds cannot share a reader the way the albums do.
std::optional<ClassAlbumsPhoto> ClassAlbumsPhoto::fromJSON(const QVariant& entry, QString* error)
{
    JSONModelReader in(entry, QStringLiteral("ClassAlbumsPhoto"));
    ClassAlbumsPhoto p;
    p.comment_count = in.int32(QStringLiteral("comment_count"), R);
    p.uid = in.text(QStringLiteral("uid"), R);
    p.url_tiny = in.text(QStringLiteral("url_tiny"), R);
    p.caption = in.text(QStringLiteral("caption"), O);
    p.aid = in.text(QStringLiteral("aid"), R);
    p.time = in.text(QStringLiteral("time"), R);
    p.source = in.text(QStringLiteral("source"), R);
    p.url_head = in.text(QStringLiteral("url_head"), R);
    p.url_large = in.text(QStringLiteral("url_large"), R);
    p.pid = in.text(QStringLiteral("pid"), R);
    p.username = in.text(QStringLiteral("username"), R);
    return in.finish(p, error);
}

// The nested record that PersonAlbumsPhoto reads under its source key.
std::optional<PersonAlbumsPhotoSource> PersonAlbumsPhotoSource::fromJSON(const QVariant& entry, QString* error)
{
    JSONModelReader in(entry, QStringLiteral("PersonAlbumsPhotoSource"));
    PersonAlbumsPhotoSource s;
    s.href = in.text(QStringLiteral("href"), R);
    s.text = in.text(QStringLiteral("text"), R);
    return in.finish(s, error);
}

std::optional<PersonAlbumsPhoto> PersonAlbumsPhoto::fromJSON(const QVariant& entry, QString* error)
{
    JSONModelReader in(entry, QStringLiteral("PersonAlbumsPhoto"));
    PersonAlbumsPhoto p;
    p.pid = in.int32(QStringLiteral("pid"), R);
    p.aid = in.int32(QStringLiteral("aid"), R);
    p.uid = in.int32(QStringLiteral("uid"), R);
    p.caption = in.text(QStringLiteral("caption"), R);
    p.time = in.text(QStringLiteral("time"), R);
    p.url_tiny = in.text(QStringLiteral("url_tiny"), R);
    p.url_head = in.text(QStringLiteral("url_head"), R);
    p.url_large = in.text(QStringLiteral("url_large"), R);
    p.view_count = in.int32(QStringLiteral("view_count"), R);
    p.comment_count = in.int32(QStringLiteral("comment_count"), R);
    // An object with a link and a text here, where ClassAlbumsPhoto has plain text under the same
    // key. It is required, so a photo without it is rejected.
    p.source = in.object<PersonAlbumsPhotoSource>(QStringLiteral("source"), R);
    return in.finish(p, error);
}

// Each pair ties a key of the entry to the member that receives it; a new field needs its pair
// here as well as its member. totalHeight has no pair and stays 0 until calculateHeight() runs.
PTopicItem PTopicItem::fromDictionary(const QVariantMap& entry)
{
    return keyvaluefill::fill<PTopicItem>(entry,
                                          {{"comment_id", &PTopicItem::comment_id},
                                           {"text", &PTopicItem::text},
                                           {"time", &PTopicItem::time},
                                           {"username", &PTopicItem::username},
                                           {"source", &PTopicItem::source},
                                           {"nickname", &PTopicItem::nickname},
                                           {"userid", &PTopicItem::userid},
                                           {"userimage", &PTopicItem::userimage}},
                                          "PTopicItem");
}

// Call it after text is set, and again if text changes, since the height is stored and not kept up
// to date.
void PTopicItem::calculateHeight()
{
    // The result fits only a row that draws the text in this font and at the width of 220 used
    // below.
    const QFontMetricsF metrics(plat::Font::boldSystemFont(13));
    // The height of 10000 is just ample room, so that the width alone decides where lines break.
    // Wrapping anywhere also breaks long words and links that have no spaces.
    const QRectF box =
        metrics.boundingRect(QRectF(0, 0, 220, 10000), Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, text);
    // The fixed parts add up to 68, so a text 32 high gives a row of 100.
    totalHeight = box.height() + 40 + 20 + 8;
}

std::optional<PhotoCommentModel> PhotoCommentModel::fromJSON(const QVariant& entry, QString* error)
{
    JSONModelReader in(entry, QStringLiteral("PhotoCommentModel"));
    PhotoCommentModel c;
    // A number here, while PTopicItem keeps its comment_id as text.
    c.comment_id = in.int32(QStringLiteral("comment_id"), R);
    c.time = in.text(QStringLiteral("time"), R);
    // The author is a nested record and required: a comment without a user is rejected as a whole.
    c.user = in.object<CommunityUserInfo>(QStringLiteral("user"), R);
    c.text = in.text(QStringLiteral("text"), R);
    c.source = in.text(QStringLiteral("source"), R);
    return in.finish(c, error);
}
