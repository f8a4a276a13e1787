// libFuzzer target: server replies. Whatever the bytes and content type, the
// reply operation answers a value or an error, and the chat-group models
// either map or do not; nothing crashes.
#include "services/HuxJSONRequestOperation.h"
#include "services/IMClientGroupListModel.h"
#include "services/IMClientIndividualInfoModel.h"
#include "services/ReplyText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The first byte picks the content type, the rest is the body.
    static const QByteArray kTypes[] = {"application/json", "text/plain", "text/plain; charset=gbk",
                                        "text/javascript; charset=utf-8"};
    plat::HttpResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", kTypes[bytes.isEmpty() ? 0 : uchar(bytes[0]) % 4]}};
    response.body = bytes.mid(1);

    const plat::HttpResult result = HuxJSONRequestOperation().processResponse(response);
    if (result.error && result.parsed.isValid())
        std::abort();
    IMClientGroupListModel::fromJSON(result.parsed);
    IMClientIndividualInfoModel::fromJSON(result.parsed);
    if (ReplyText::decodeUtf8WithLatin1Fallback(response.body).size() > response.body.size())
        std::abort();
    return 0;
}
