#pragma once

#include "services/IMClientGroupListModel.h"
#include "services/ServiceHttpClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

// The one client of the terminal command interface: every operation posts
// one command (`commandtype`, `origin`, `extend` and its own fields, in that
// order) to the terminal path and returns at once; later exactly one block
// runs on the main thread. Arguments go out as the caller gives them.
class SpeHttpClicent : public ServiceHttpClient {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void(const QVariant& reply)>;
    // The first value is always nil; the error says what failed (a reply
    // whose `result` is -10000 gives the error -10000 with its `desc`).
    using FailedBlock = std::function<void(const QVariant& nothing, const plat::HttpError& error)>;
    // The chat-group list as its model; nothing when the reply does not map.
    using GroupListBlock = std::function<void(const std::optional<IMClientGroupListModel>& model)>;

    static SpeHttpClicent& sharedClient();

    // The caller's whole form, posted unchanged (it holds "login_sync").
    void loginSyncWith(const plat::FormFields& form, SuccessBlock success, FailedBlock failed);

    void getIMContacts(GroupListBlock success, FailedBlock failed);
    void getIMContactsWithGroupId(const QString& groupId, GroupListBlock success, FailedBlock failed);
    void getScore(SuccessBlock success, FailedBlock failed);
    void uploadChannelId(SuccessBlock success, FailedBlock failed);
    void getNotiAllTypeMsgMaxId(SuccessBlock success, FailedBlock failed);
    // A count of 0 asks for 10.
    void getPushHistoryListMsgId(const QString& msgId, long pageSize, SuccessBlock success, FailedBlock failed);
    void getDynamicListMsgid(const QString& msgid, const QString& pageSize, const QString& commentPageSize,
                             const QString& type, const QString& userId, SuccessBlock success, FailedBlock failed);
    void deleteDynamicId(const QString& dynamicId, SuccessBlock success, FailedBlock failed);
    void sendLikeDynamicRequestWithId(const QString& dynamicId, SuccessBlock success, FailedBlock failed);
    void get_user_task_list(SuccessBlock success, FailedBlock failed);
    void createGroupWithName(const QString& name, const QString& description, SuccessBlock success, FailedBlock failed);
    void deleteGroupWirhGroupId(const QString& groupId, SuccessBlock success, FailedBlock failed);
    void getGroupMemmberGroupId(const QString& groupId, bool isGroupOwner, SuccessBlock success, FailedBlock failed);
    void exitGroupWithGroupId(const QString& groupId, const QString& userId, SuccessBlock success, FailedBlock failed);
    void getCanInviteUsersWithGroupId(const QString& groupId, SuccessBlock success, FailedBlock failed);
    // No name goes out as the empty text.
    void iniviteUserInGroupWithGroupId(const QString& groupId, const QString& userId, const QString& userName,
                                       SuccessBlock success, FailedBlock failed);
    void favoriteAddWithCurrentUserId(const QString& currentUserId, const QString& content, const QString& senderId,
                                      SuccessBlock success, FailedBlock failed);
    void getFavoriteListWithCurrentUserId(const QString& currentUserId, const QString& keyword, SuccessBlock success,
                                          FailedBlock failed);
    void deleteFavoriteWithCurrentUserId(const QString& currentUserId, const QString& favoriteId, SuccessBlock success,
                                         FailedBlock failed);
    void getSharedFilesWithUserId(const QString& userId, const QString& startId, const QString& pageSize,
                                  SuccessBlock success, FailedBlock failed);

    // Uploads a picture to the net disk (multipart, the picture both as a
    // plain part and as a file part). The completion gets the reply's JSON,
    // or the error: also for a reply that is empty or not JSON, and for no
    // picture bytes at all (nothing is sent then).
    void uploadNetDiskFile(const QByteArray& picture, const QString& fileDesc, bool shareOrNot, Completion completion);

    // Uploads a chat attachment (a picture, or a Speex voice clip) with the
    // signed request; its reply is Base64 of triple-DES-enciphered JSON. The
    // success value is {path: the local path, url: the file's address on
    // the server}; a file that cannot be read, a reply that does not decode
    // or lacks `path`, and every transport or HTTP failure reach `failed`.
    void uploadFile(const QString& filePath, bool isPicType, SuccessBlock success, FailedBlock failed);

    // Downloads a voice file into the signed-in user's file folder under a
    // new time-based name; success gets {path: the stored file}. Only a
    // 2xx answer is stored; anything else, and a file that cannot be
    // written, reach `failed`. Both run on the main thread.
    void downloadAudioFiel(const QUrl& url, SuccessBlock success, FailedBlock failed);

private:
    SpeHttpClicent();

    void postCommand(const plat::FormFields& fields, SuccessBlock success, FailedBlock failed);
    void postGroupList(const plat::FormFields& fields, std::function<void(const QVariant& reply)> logReply,
                       GroupListBlock success, FailedBlock failed);
    static JSONFailure failedOf(FailedBlock failed);

    // Requests that bypass the JSON operation (uploads, downloads).
    plat::HttpClient plain_;
};
