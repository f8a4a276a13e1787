/*
 * Sends the sign-in, task and gift-box commands and turns their replies into values for the
 * screens. Each public function picks a command name, its form fields and one of two addresses,
 * and all of them go through post(). Commands that yield a single result share postResultCommand,
 * those that yield records share postListCommand, and the other two read the reply themselves. A
 * completion gets either a value or an error, with the other left as nullopt, and an empty
 * completion is allowed throughout.
 */
#include "rewards/RewardsClient.h"

#include "app/base/ServerConstants.h"
#include "services/CommunityClient.h"
#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"

namespace RewardsClient {

namespace {

// The reply's `result`; a reply without a usable one counts as 0 (not
// signed, not accepted) rather than passing an empty value to the screen.
QVariant resultOf(const QVariant& reply)
{
    // A usable result keeps the type it came in, so it may be a number or a text such as "1".
    // Callers that test it should go through plat::intValue, as postListCommand does.
    const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
    if (plat::isNil(result) || plat::isNull(result))
        return 0;
    return result;
}

QVariantList msglistOf(const QVariant& reply)
{
    const QVariant list = plat::valueForKey(reply, QStringLiteral("msglist"));
    // The type is checked before converting, so a `msglist` holding an object or a text reads as
    // empty and is not turned into entries.
    return list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList();
}

void logReply(const QVariant& reply)
{
    qCInfo(lcServices).noquote() << "responseObject=" + plat::description(reply);
}

// Posts the command; the completion hears the reply object or the error.
void post(const QString& commandtype, const plat::FormFields& own, bool fixedAddress,
          CommunityClient::Completion completion)
{
    // postCommand takes the address last. The flag chooses between the two addresses here, so the
    // functions below state only which kind they need.
    CommunityClient::sharedClient().postCommand(commandtype, own, std::move(completion),
                                                fixedAddress ? ServerConstants::rewardsTerminalURL()
                                                             : ServerConstants::terminalURL());
}

// Wraps the reply's `result` in a list of one, to fit ListCompletion: a result of 1 arrives as
// [1], and a reply without one as [0]. On success the list is therefore never empty and its first
// element can be read directly.
void postResultCommand(const QString& commandtype, const plat::FormFields& own, ListCompletion completion)
{
    post(commandtype, own, false, [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (error) {
            // Calling an empty std::function throws, so the completion is tested before each call.
            // The return below keeps a failed request from being reported a second time as a
            // success.
            if (completion)
                completion(std::nullopt, error);
            return;
        }
        logReply(reply);
        const QVariant result = resultOf(reply);
        qCInfo(lcServices).noquote() << "ok=====" + plat::description(result);
        if (completion)
            completion(QVariantList{result}, std::nullopt);
    });
}

// Works for any record type with a static fromEntry. Each entry is logged as received, before
// conversion, and gives exactly one record, so the order and the count match the reply.
template <typename Item>
QList<Item> itemsOf(const QVariantList& entries)
{
    QList<Item> items;
    for (const QVariant& entry : entries) {
        qCInfo(lcServices).noquote() << plat::description(entry);
        items.append(Item::fromEntry(entry));
    }
    return items;
}

// A command whose value is the records of the reply's `msglist`; with
// `onlyWhenAccepted` a reply whose `result` is zero gives no records.
template <typename Item>
void postListCommand(const QString& commandtype, const plat::FormFields& own, bool fixedAddress,
                     ItemsCompletion<Item> completion, bool onlyWhenAccepted = false)
{
    post(commandtype, own, fixedAddress,
         [completion, onlyWhenAccepted](const QVariant& reply, const std::optional<plat::HttpError>& error) {
             if (error) {
                 if (completion)
                     completion(std::nullopt, error);
                 return;
             }
             logReply(reply);
             QList<Item> items;
             // With onlyWhenAccepted, a `result` of 0 or none at all skips the entries even if the
             // reply has some. The completion still hears a success with an empty list, so the
             // caller cannot tell this from having no tasks.
             if (!onlyWhenAccepted || plat::intValue(resultOf(reply)) != 0)
                 items = itemsOf<Item>(msglistOf(reply));
             if (completion)
                 completion(items, std::nullopt);
         });
}

} // namespace

// The first argument is ignored, here and in the other functions that leave it unnamed. The fields
// are fixed, so every sign-in sends the same mood and text.
void getsign(const QString&, ListCompletion completion)
{
    postResultCommand(QStringLiteral("sign_submit"),
                      {{QStringLiteral("mood"), QStringLiteral("2")},
                       {QStringLiteral("content"), QStringLiteral("快捷签到")},
                       {QStringLiteral("sendorigin"), QStringLiteral("a01")}},
                      std::move(completion));
}

void getsignStateList(const QString&, ListCompletion completion)
{
    postResultCommand(QStringLiteral("is_sign"), {}, std::move(completion));
}

// Year and month go out exactly as given, without padding or a range check. The entries are handed
// on as received because they are plain values and not objects that a record could be filled from.
void gethistoryList(const QString&, const QString& year, const QString& month, ListCompletion completion)
{
    post(QStringLiteral("get_sign_date"), {{QStringLiteral("year"), year}, {QStringLiteral("month"), month}}, false,
         [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
             if (error) {
                 if (completion)
                     completion(std::nullopt, error);
                 return;
             }
             logReply(reply);
             if (completion)
                 completion(msglistOf(reply), std::nullopt);
         });
}

void getMyGiftTaskList(const QString&, ItemsCompletion<giftTaskItem> completion)
{
    postListCommand<giftTaskItem>(
        QStringLiteral("get_user_task_list"),
        {{QStringLiteral("page_size"), QStringLiteral("100")}, {QStringLiteral("msgid"), QStringLiteral("0")}}, false,
        std::move(completion));
}

// Here the first argument does matter: it names the task whose actions are asked for.
void getMyTaskDetailList(const QString& taskid, ItemsCompletion<taskDetailItem> completion)
{
    postListCommand<taskDetailItem>(QStringLiteral("get_action_list"), {{QStringLiteral("taskid"), taskid}}, true,
                                    std::move(completion));
}

void getMyExchangeList(const QString&, ItemsCompletion<ExchangeItem> completion)
{
    postListCommand<ExchangeItem>(
        QStringLiteral("get_exchange_list"),
        {{QStringLiteral("page_size"), QStringLiteral("20")}, {QStringLiteral("msgid"), QStringLiteral("0")}}, true,
        std::move(completion));
}

void getGainLiuLiangTaskList(const QString& awardType, ListCompletion completion)
{
    post(QStringLiteral("get_gift_box"), {{QStringLiteral("award_type"), awardType}}, false,
         [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
             if (error) {
                 if (completion)
                     completion(std::nullopt, error);
                 return;
             }
             // Callers tell the values apart by position, so there must be three of them in this
             // order. A reply holding only a `data_usage` of 30 gives "", 30, "" and the 30 stays
             // in second place.
             QVariantList values;
             for (const char* key : {"data_remaining", "data_usage", "data"}) {
                 const QVariant value = plat::valueForKey(reply, QLatin1String(key));
                 // A missing or null value reads as "" rather than a hole.
                 values.append(plat::isNil(value) || plat::isNull(value) ? QVariant(QString()) : value);
             }
             if (completion)
                 completion(values, std::nullopt);
         });
}

void getMyLiuLiangTaskList(const QString&, ItemsCompletion<LiuliangItem> completion)
{
    postListCommand<LiuliangItem>(QStringLiteral("get_data_config_list"), {}, true, std::move(completion));
}

// The only list command that sets onlyWhenAccepted, so `result` decides whether the tasks in the
// reply count.
void ASKTaskList(const QString&, ItemsCompletion<giftTaskItem> completion)
{
    postListCommand<giftTaskItem>(
        QStringLiteral("is_task"),
        {{QStringLiteral("page_size"), QStringLiteral("30")}, {QStringLiteral("msg_id"), QStringLiteral("0")}}, false,
        std::move(completion), true);
}

} // namespace RewardsClient
