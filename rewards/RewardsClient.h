#pragma once

#include "rewards/PositionModel.h"
#include "rewards/RewardRecords.h"

#include "platform/net/HttpError.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// The sign-in, task and gift-box requests of the community client: each
// posts one terminal command (with `origin` and `extend` of the sign-in
// state) and calls its completion exactly once, on the main thread, with
// the value or the transport error. Nothing is kept between requests.
//
// Some commands go to the terminal server as the reward commands write it
// out in full (ServerConstants::rewardsTerminalURL), the others to the
// shared terminal address.
namespace RewardsClient {

using ListCompletion =
    std::function<void(const std::optional<QVariantList>& value, const std::optional<plat::HttpError>& error)>;
template <typename Item>
using ItemsCompletion =
    std::function<void(const std::optional<QList<Item>>& items, const std::optional<plat::HttpError>& error)>;

// "sign_submit" (quick sign-in): a list with one element, the reply's
// `result` (non-zero: accepted); a reply without one reads as 0.
void getsign(const QString& unused, ListCompletion completion);
// "is_sign": a list with one element, the reply's `result` (non-zero: the
// user signed in today); a reply without one reads as 0.
void getsignStateList(const QString& unused, ListCompletion completion);
// "get_sign_date" for one month (`year` "2015", `month` "3"): the reply's
// `msglist` as received, the signed days as "yyyy-MM-dd" texts; empty when
// the reply has none.
void gethistoryList(const QString& unused, const QString& year, const QString& month, ListCompletion completion);

// The item lists below hold one record per entry of the reply's `msglist`,
// in reply order; an absent or empty list gives no records.
//
// "get_user_task_list", the first 100 tasks.
void getMyGiftTaskList(const QString& unused, ItemsCompletion<giftTaskItem> completion);
// "get_action_list": the actions of one task (full address).
void getMyTaskDetailList(const QString& taskid, ItemsCompletion<taskDetailItem> completion);
// "get_exchange_list", the newest 20 exchanges (full address).
void getMyExchangeList(const QString& unused, ItemsCompletion<ExchangeItem> completion);
// "get_gift_box" for one award type: three values, the reply's
// `data_remaining`, `data_usage` and `data` in that order; a missing one
// reads as "".
void getGainLiuLiangTaskList(const QString& awardType, ListCompletion completion);
// "get_data_config_list": the reward configurations (full address).
void getMyLiuLiangTaskList(const QString& unused, ItemsCompletion<LiuliangItem> completion);
// "is_task", the first 30 tasks: the tasks only while the reply's `result`
// is non-zero; otherwise an empty list (the completion is always called).
void ASKTaskList(const QString& unused, ItemsCompletion<giftTaskItem> completion);

// The handset positions of the positions server: a GET of
// "/api/getpositions" (current) or "/api/getchildpositions" (history) with
// the one query field `sig`, the argument enciphered under the positions
// key (DesUtil::encryptUseDES32). The completion gets the positions of a
// reply that is a JSON array (elements that do not read skipped), or the
// error. A reply that is no array is an error too (CannotDecodeContentData),
// and so is an argument longer than 32 bytes, which gives no signature
// (nothing is sent then).
void getPositions(const QString& text, ItemsCompletion<PositionModel> completion);
void getPositionHistory(const QString& text, ItemsCompletion<PositionModel> completion);
// The key of the position queries.
inline constexpr char kPositionsKey[] = "vzpos";

} // namespace RewardsClient
