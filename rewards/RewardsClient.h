#pragma once

#include "platform/net/HttpError.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// The sign-in requests of the community client: each posts one terminal
// command (with `origin` and `extend` of the sign-in state) to the terminal
// server and calls its completion once, on the main thread, with the value
// or the transport error. Nothing is kept between requests.
namespace RewardsClient {

using ListCompletion =
    std::function<void(const std::optional<QVariantList>& value, const std::optional<plat::HttpError>& error)>;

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

} // namespace RewardsClient
