/*
 * Maps feed entries and mood comments from JSON to structs, one reader per object. An FDModel
 * pulls in its attachments, poster and comments by calling the nested types' fromJSON through the
 * reader, while MoodCommentModel is a separate, smaller tree. The client's modelsOf calls the two
 * outer types once per array element and drops those that give nothing, so a required key decides
 * whether an entry is shown at all.
 */
#include "services/FDModel.h"

#include "services/JSONModelReader.h"

namespace {
constexpr auto R = JSONModelReader::Required;
// Used for keys whose absence leaves the field at its default and the model still valid. In this
// file those are an attachment's href and a feed entry's attachment and description.
constexpr auto O = JSONModelReader::Optional;
} // namespace

std::optional<AttachmentFDModel> AttachmentFDModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("attachment"));
    AttachmentFDModel m;
    m.href = in.text(QStringLiteral("href"), O);
    m.pic_detail = in.text(QStringLiteral("pic_detail"), R);
    m.owner_id = in.text(QStringLiteral("owner_id"), R);
    m.scr = in.text(QStringLiteral("scr"), R);
    m.media_type = in.text(QStringLiteral("media_type"), R);
    m.media_id = in.int32(QStringLiteral("media_id"), R);
    return in.finish(m, error);
}

// The poster of a feed entry. Its school is a plain text here, not an object as in the community
// user info.
std::optional<UserFDModel> UserFDModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("user"));
    UserFDModel m;
    m.type = in.text(QStringLiteral("type"), R);
    m.id = in.text(QStringLiteral("id"), R);
    m.sex = in.text(QStringLiteral("sex"), R);
    m.nickname = in.text(QStringLiteral("nickname"), R);
    m.school = in.text(QStringLiteral("school"), R);
    m.profile_url = in.text(QStringLiteral("profile_url"), R);
    return in.finish(m, error);
}

// The author of a feed comment needs only three keys. Reading it as a UserFDModel would fail,
// since that one also requires type, sex and school.
std::optional<CommentUserFDModel> CommentUserFDModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("user"));
    CommentUserFDModel m;
    m.id = in.text(QStringLiteral("id"), R);
    m.profile_url = in.text(QStringLiteral("profile_url"), R);
    m.nickname = in.text(QStringLiteral("nickname"), R);
    return in.finish(m, error);
}

std::optional<CommentFDModel> CommentFDModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("comment"));
    CommentFDModel m;
    m.comment_id = in.text(QStringLiteral("comment_id"), R);
    m.time = in.text(QStringLiteral("time"), R);
    m.text = in.text(QStringLiteral("text"), R);
    m.user = in.object<CommentUserFDModel>(QStringLiteral("user"), R);
    return in.finish(m, error);
}

// The count comes from its own key and is not compared with the list, so it may differ from the
// number of comments held; use the list's own size when indexing.
std::optional<CommentsFDModel> CommentsFDModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("comments"));
    CommentsFDModel m;
    m.count = in.int32(QStringLiteral("count"), R);
    m.comment = in.list<CommentFDModel>(QStringLiteral("comment"), R);
    return in.finish(m, error);
}

std::optional<FDModel> FDModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("feed"));
    FDModel m;
    m.href = in.text(QStringLiteral("href"), R);
    m.source_id = in.text(QStringLiteral("source_id"), R);
    m.post_id = in.text(QStringLiteral("post_id"), R);
    m.title = in.text(QStringLiteral("title"), R);
    // Entries without attachments are normal and give an empty list.
    m.attachment = in.list<AttachmentFDModel>(QStringLiteral("attachment"), O);
    // Kept when the entry carries one; an entry without it is still whole.
    m.description = in.text(QStringLiteral("description"), O);
    // The number fetchDynamic compares with its feedType argument. Being required, it cannot be
    // missing and pass as the default 0.
    m.feed_type = in.int32(QStringLiteral("feed_type"), R);
    m.prefix = in.text(QStringLiteral("prefix"), R);
    m.message = in.text(QStringLiteral("message"), R);
    m.user = in.object<UserFDModel>(QStringLiteral("user"), R);
    m.update_time = in.text(QStringLiteral("update_time"), R);
    // Required even when nobody has commented: the entry then needs a comments object with its
    // count and list keys, or it is dropped.
    m.comments = in.object<CommentsFDModel>(QStringLiteral("comments"), R);
    return in.finish(m, error);
}

std::optional<MoodCommentModelUser> MoodCommentModelUser::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("user"));
    MoodCommentModelUser m;
    // A number here, while CommentUserFDModel reads its id as text, so the two author types are
    // not interchangeable.
    m.id = in.int32(QStringLiteral("id"), R);
    m.profile_url = in.text(QStringLiteral("profile_url"), R);
    m.name = in.text(QStringLiteral("name"), R);
    return in.finish(m, error);
}

std::optional<MoodCommentModel> MoodCommentModel::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("mood comment"));
    MoodCommentModel m;
    // Also a number, unlike the text comment_id of a feed comment.
    m.comment_id = in.int32(QStringLiteral("comment_id"), R);
    m.text = in.text(QStringLiteral("text"), R);
    m.time = in.text(QStringLiteral("time"), R);
    m.user = in.object<MoodCommentModelUser>(QStringLiteral("user"), R);
    return in.finish(m, error);
}
