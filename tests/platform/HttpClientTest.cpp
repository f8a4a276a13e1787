#include "platform/net/HttpClient.h"
#include "platform/net/JSONRequestOperation.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <atomic>

#include <malloc.h>

using plat::FormFields;
using plat::HttpClient;
using plat::HttpError;
using plat::HttpResponse;
using plat::HttpTaskPtr;
using plat::MultipartForm;
using testsupport::HttpStandIn;
using testsupport::StandInReply;

namespace {

// Has no leading slash, so it resolves below the base address; the server then sees it as
// "/classSpace/module/terminal/terminal".
const QString kTerminalPath = QStringLiteral("classSpace/module/terminal/terminal");

// What the blocks of one request saw.
struct Outcome {
    // Counted rather than flagged, so that a block called twice, or both blocks called for one
    // request, shows as a wrong number.
    int successes = 0;
    int failures = 0;
    // Starts true and is only ever and-ed with each call's thread check, so one call off the main
    // thread leaves it false whatever comes after.
    bool allOnMainThread = true;
    HttpResponse response;
    QVariant parsed;
    HttpError error;

    // A request that ended as it should gives exactly 1 here; 0 means that neither block has run
    // yet.
    int calls() const { return successes + failures; }
};
using OutcomePtr = std::shared_ptr<Outcome>;

// The block holds a share of the Outcome by value, so one that runs after the test has returned,
// say after a failed assertion, still writes to a living object.
HttpClient::Success onSuccess(const OutcomePtr& outcome)
{
    return [outcome](const HttpResponse& response, const QVariant& parsed) {
        outcome->allOnMainThread &= QThread::currentThread() == qApp->thread();
        ++outcome->successes;
        outcome->response = response;
        outcome->parsed = parsed;
    };
}

// Stores the response as the success block does, since some tests look at what a failed request
// handed over, such as a body that must be empty.
HttpClient::Failure onFailure(const OutcomePtr& outcome)
{
    return [outcome](const HttpResponse& response, const HttpError& error) {
        outcome->allOnMainThread &= QThread::currentThread() == qApp->thread();
        ++outcome->failures;
        outcome->response = response;
        outcome->error = error;
    };
}

// Waits for the first block, then lets everything already queued run, so a
// second call would show up.
bool waitForOutcome(const OutcomePtr& outcome, int timeoutMs = 10000)
{
    const bool arrived = testsupport::waitUntil([&] { return outcome->calls() > 0; }, timeoutMs);
    // An event handled in one pass may post another, so the queue is run three times. A call that
    // would need more time, such as a late answer from the server, is not waited for.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // False when the time ran out with no block called. Callers assert it before they read the
    // Outcome, whose fields would otherwise still hold their defaults.
    return arrived;
}

// Runs a python3 snippet with `input` on stdin and answers its JSON output.
// Started through runTool: requests follow it, and the sanitizer must still
// see their replies handed from thread to thread.
QJsonValue runPython(const QString& script, const QByteArray& input, const QStringList& arguments = {})
{
    // What follows the script on the command line reaches it as sys.argv[1] and on, while the
    // input comes on stdin as raw bytes.
    const testsupport::ToolRun python = testsupport::runTool(
        testsupport::pythonExecutable(), QStringList{QStringLiteral("-c"), script} + arguments, input, 20000);
    // A null value turns into an empty array in the callers, so a missing python shows there as
    // pairs or parts that do not match, not as a failure reported here.
    if (!python.started)
        return QJsonValue();
    // ADD_FAILURE marks the test failed and goes on, as a fatal assertion cannot be used in a
    // function that returns a value.
    if (!python.finished || python.exitCode != 0)
        ADD_FAILURE() << python.err.toStdString();
    // The brackets make any JSON value the snippet prints the single entry of an array:
    // [["a","1"]] is read as [[["a","1"]]], and first() gives the inner list back. Output that is
    // not JSON leaves the array empty, and the result undefined.
    return QJsonDocument::fromJson("[" + python.out + "]").array().first();
}

// Python's own form decoder, pairs in order.
QList<QPair<QString, QString>> pythonParseQsl(const QByteArray& text)
{
    // Decoding as ASCII raises on any byte the client left unescaped above 127, and strict_parsing
    // raises on a malformed pair; either ends python with an error, which runPython reports.
    // keep_blank_values is needed for fields with an empty value, which would otherwise be dropped
    // from the list.
    const QJsonArray pairs = runPython(QStringLiteral(R"(
import sys, json, urllib.parse
text = sys.stdin.buffer.read().decode('ascii')
print(json.dumps(urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=True)))
)"),
                                       text)
                                 .toArray();
    QList<QPair<QString, QString>> fields;
    for (const QJsonValue& pair : pairs)
        fields.append({pair[0].toString(), pair[1].toString()});
    return fields;
}

// Python's e-mail parser splitting a multipart body.
QList<testsupport::StandInPart> pythonSplitMultipart(const QByteArray& contentType, const QByteArray& body)
{
    // The parser finds the boundary in a Content-Type header, so the request's own is put in front
    // of the body. Data comes back as base64 because JSON cannot carry arbitrary bytes. A part
    // without a Content-Type is reported with an empty one, as python would otherwise answer its
    // default of text/plain and hide that the header was absent.
    const QJsonArray parts = runPython(QStringLiteral(R"(
import sys, json, base64, email.parser, email.policy
head = b'Content-Type: ' + sys.argv[1].encode() + b'\r\nMIME-Version: 1.0\r\n\r\n'
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + sys.stdin.buffer.read())
out = []
for part in message.iter_parts():
    out.append({'name': part.get_param('name', header='content-disposition'),
                'filename': part.get_filename() or '',
                'type': part.get_content_type() if part.get('Content-Type') else '',
                'data': base64.b64encode(part.get_payload(decode=True)).decode()})
print(json.dumps(out))
)"),
                                       body, {QString::fromLatin1(contentType)})
                                 .toArray();
    QList<testsupport::StandInPart> out;
    // The values fill the part by position: name, file name, type, data. Changing the order of
    // these members would mix them up without an error.
    for (const QJsonValue& part : parts)
        out.append({part["name"].toString(), part["filename"].toString(), part["type"].toString(),
                    QByteArray::fromBase64(part["data"].toString().toLatin1())});
    return out;
}

// All four members count: a plain field and a file may go out under the same name with the same
// bytes, and then differ only in file name and type.
bool samePart(const testsupport::StandInPart& a, const testsupport::StandInPart& b)
{
    return a.name == b.name && a.fileName == b.fileName && a.contentType == b.contentType && a.data == b.data;
}

// Gives 256 bytes for each repeat, so everyByte(40) is 10,240 bytes. They include NUL, CR, LF and
// values above 127, which code that treated a body as text would change or cut at.
QByteArray everyByte(int repeat)
{
    QByteArray bytes;
    for (int r = 0; r < repeat; ++r) {
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
    }
    return bytes;
}

// Gives each test a server and a client of its own, so scripted replies, recorded requests and
// cancelled operations do not carry over from one test to the next.
class HttpClientTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        client = std::make_unique<HttpClient>(QUrl(server.baseUrl()));
        // The Accept header takes part in choosing the operation that reads a reply: with
        // "text/html" instead, a reply is passed on unparsed, as
        // ClientSubclassesChooseTheirOwnJsonOperation shows.
        client->setDefaultHeader("Accept", "application/json");
        // Registered as a factory that makes a new operation on each call, not as one shared
        // object.
        client->registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });
    }

    // Returns as soon as the request is handed to the client. The Outcome fills only while the
    // event loop runs, so callers wait for it before they look.
    OutcomePtr postForm(const FormFields& fields, const plat::HttpRequestOptions& options = {})
    {
        auto outcome = std::make_shared<Outcome>();
        client->postForm(kTerminalPath, fields, onSuccess(outcome), onFailure(outcome), options);
        return outcome;
    }

    // Declared before the client and so destroyed after it: requests still open at the end of a
    // test are ended by the client while the server exists.
    HttpStandIn server;
    // Held by pointer, because it can only be built once the server's address is known and because
    // one test destroys it while a request is running.
    std::unique_ptr<HttpClient> client;
};

} // namespace

TEST_F(HttpClientTest, PostsFieldsInOrderAndDeliversParsedJsonOnTheMainThread)
{
    server.onCommand("login_sync",
                     StandInReply::json(R"({"result":1,"desc":"成功","score":12.5,"list":[1,"2",null],"empty":{}})"));

    // Holds one value of each kind a caller may pass: text with a plus sign, text outside ASCII, a
    // number, a boolean and an invalid QVariant.
    const OutcomePtr outcome = postForm({{"commandtype", "login_sync"},
                                         {"origin", "u53B65z6.2.5+rdiv_kpixpm"},
                                         {"username", "老师"},
                                         {"classid", 0},
                                         {"flag", true},
                                         {"nothing", QVariant()}});
    ASSERT_TRUE(waitForOutcome(outcome));

    EXPECT_EQ(outcome->successes, 1);
    EXPECT_EQ(outcome->failures, 0);
    EXPECT_TRUE(outcome->allOnMainThread);
    const testsupport::StandInRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_FALSE(request.header("User-Agent").isEmpty());
    // The comparison is of pairs in order, not of a map. A boolean goes out as "1", and an invalid
    // value as an empty field that is still present.
    const testsupport::StandInFields expected{{"commandtype", "login_sync"},
                                              {"origin", "u53B65z6.2.5+rdiv_kpixpm"},
                                              {"username", "老师"},
                                              {"classid", "0"},
                                              {"flag", "1"},
                                              {"nothing", ""}};
    EXPECT_EQ(request.formFields, expected);

    EXPECT_EQ(outcome->response.statusCode, 200);
    EXPECT_EQ(outcome->response.mimeType(), "application/json");
    const QVariantMap reply = outcome->parsed.toMap();
    // Types are checked besides values, since callers see a QVariant: a whole number arrives as a
    // 64-bit integer and only 12.5 as a double.
    EXPECT_EQ(reply.value("result").typeId(), QMetaType::LongLong);
    EXPECT_EQ(reply.value("result").toLongLong(), 1);
    EXPECT_EQ(reply.value("desc").toString(), "成功");
    EXPECT_EQ(reply.value("score").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reply.value("score").toDouble(), 12.5);
    const QVariantList list = reply.value("list").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].toString(), "2");
    // A JSON null keeps its place in the list as a null value, so the list still has three entries
    // and those after it would not shift.
    EXPECT_EQ(list[2].typeId(), QMetaType::Nullptr);
    EXPECT_EQ(reply.value("empty").typeId(), QMetaType::QVariantMap);
}

// The client's User-Agent goes out once, and one that a request sets goes
// out instead of it, never beside it.
TEST_F(HttpClientTest, TheUserAgentGoesOutOnceAndARequestsOwnTakesItsPlace)
{
    server.onCommand("who", StandInReply::json(R"({"result":1})"));
    plat::HttpRequestOptions own;
    own.headers.append({QByteArray("User-Agent"), QByteArray("a-screen-of-its-own/2")});
    // The first round sets no header and must show the client's default; the second sets its own
    // and must show that one instead.
    for (const auto& [options, expected] : {std::pair{plat::HttpRequestOptions(), client->defaultHeader("User-Agent")},
                                            std::pair{own, QByteArray("a-screen-of-its-own/2")}}) {
        // Leaves only this round's request in the record, so lastRequest() cannot answer with the
        // one before.
        server.clearRequests();
        ASSERT_TRUE(waitForOutcome(postForm({{"commandtype", "who"}}, options)));
        // All headers of that name are collected, whatever their case, since header names are
        // case-insensitive. Asking for one value would miss a second header beside it.
        QList<QByteArray> sent;
        for (const auto& [name, value] : server.lastRequest().headers)
            if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
                sent.append(value);
        EXPECT_EQ(sent, QList<QByteArray>{expected});
    }
}

TEST_F(HttpClientTest, FormEscapingDecodesInStandardParsers)
{
    server.setFallback(StandInReply::json("{}"));
    // Each value holds something that means more than itself in a form body. An unescaped plus
    // would decode to a space and turn "1+1 = 2" into "1 1 = 2"; an unescaped percent sign would
    // turn "100%25 %" into "100% %". The spaces at the ends, the CR LF and the empty value must
    // come through too.
    const FormFields fields{{"中文", "家校互动 通讯"},   {"amp", "a&b=c"},        {"plus", "1+1 = 2"},
                            {"query?", "what?yes"},      {"percent", "100%25 %"}, {"blank", "  two  spaces "},
                            {"emoji", "😀👍🏽"},   {"line", "a\r\nb"},      {"empty", ""},
                            {"slash", "/path;x,y:z@w#h"}};
    QList<QPair<QString, QString>> expected;
    for (const auto& [name, value] : fields)
        expected.append({name, value.toString()});

    const OutcomePtr posted = postForm(fields);
    ASSERT_TRUE(waitForOutcome(posted));
    const QByteArray body = server.lastRequest().body;
    EXPECT_EQ(pythonParseQsl(body), expected) << body.toStdString();
    EXPECT_EQ(server.lastRequest().formFields, expected);

    // The same encoding as a query, decoded by cpp-httplib on the server.
    auto fetched = std::make_shared<Outcome>();
    // The fields go out in the address this time, so the server must find them in the query and
    // none of the path may change.
    client->get("news/list", fields, onSuccess(fetched), onFailure(fetched));
    ASSERT_TRUE(waitForOutcome(fetched));
    const testsupport::StandInRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/news/list");
    EXPECT_EQ(request.queryItems, expected);
    EXPECT_EQ(pythonParseQsl(request.query.toLatin1()), expected);
    // The server library's own parameters are checked by membership, not by order; the count that
    // follows rules out additional ones.
    for (const auto& pair : expected)
        EXPECT_TRUE(request.serverParams.contains(pair)) << pair.first.toStdString();
    EXPECT_EQ(request.serverParams.size(), expected.size());
}

TEST_F(HttpClientTest, MultipartBodyIsFramedForStandardParsers)
{
    server.onCommand("uploadToNetDisk", StandInReply::json(R"({"result":1})"));
    // Ends in a line that starts like the delimiter but stops short of the full boundary. It must
    // neither split the part nor make the client choose another boundary.
    const QByteArray picture = everyByte(40) + "\r\n--7cd4a6d\r\n";
    const QString onDisk = homePath() + "/语音.spx";
    {
        // The inner block closes the file, so its 768 bytes are written out before the form is
        // sent.
        QFile file(onDisk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(everyByte(3));
    }
    MultipartForm form("7cd4a6d158c");
    form.addField("commandtype", "uploadToNetDisk");
    form.addField("file_desc", "班级合影 & \"说明\"");
    form.addField("share", 0);
    form.addField("fileupload", picture); // raw bytes as a plain part
    form.addFile("fileupload", "123.png", "image/jpeg", picture);
    // With an empty file name the part is named after the file on disk, "语音.spx", which also takes
    // a name outside ASCII through both parsers.
    form.addFileFromPath("voice", onDisk, QString(), "audio/spx");

    auto outcome = std::make_shared<Outcome>();
    std::vector<std::pair<qint64, qint64>> progress;
    plat::HttpRequestOptions options;
    // Captures the list by reference, which holds because the test waits for the request to end
    // before the list goes away.
    options.uploadProgress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
    client->postMultipart(kTerminalPath, form, onSuccess(outcome), onFailure(outcome), options);
    ASSERT_TRUE(waitForOutcome(outcome));
    EXPECT_EQ(outcome->successes, 1);

    const testsupport::StandInRequest request = server.lastRequest();
    // The boundary the form was given is kept, as nothing in the parts contains the whole
    // delimiter.
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=7cd4a6d158c");
    // The first delimiter opens the body with no line break before it, and a plain field carries
    // no Content-Type line.
    EXPECT_TRUE(request.body.startsWith("--7cd4a6d158c\r\nContent-Disposition: form-data; name=\"commandtype\"\r\n\r\n"
                                        "uploadToNetDisk\r\n--7cd4a6d158c\r\n"));
    // The last delimiter ends in two more dashes; without them a parser could not tell a finished
    // body from a cut one.
    EXPECT_TRUE(request.body.endsWith("\r\n--7cd4a6d158c--\r\n"));

    // Parts are expected in the order they were added. Both "fileupload" parts must arrive: the
    // plain one has neither file name nor type, though its bytes are the same.
    const QList<testsupport::StandInPart> expected{
        {"commandtype", "", "", "uploadToNetDisk"},
        {"file_desc", "", "", QString("班级合影 & \"说明\"").toUtf8()},
        {"share", "", "", "0"},
        {"fileupload", "", "", picture},
        {"fileupload", "123.png", "image/jpeg", picture},
        {"voice", "语音.spx", "audio/spx", everyByte(3)},
    };
    // cpp-httplib's multipart parser (the stand-in's record) and python's.
    const QList<testsupport::StandInPart> byPython = pythonSplitMultipart(request.header("Content-Type"), request.body);
    // Both counts are asserted before the loop, which indexes the two lists by the length of the
    // expected one.
    ASSERT_EQ(request.parts.size(), expected.size());
    ASSERT_EQ(byPython.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A quote inside a field's value stays; one in a name would be escaped.
        EXPECT_TRUE(samePart(request.parts[i], expected[i])) << "httplib, part " << i;
        EXPECT_TRUE(samePart(byPython[i], expected[i])) << "python, part " << i;
    }

    ASSERT_FALSE(progress.empty());
    // Progress counts the whole body, delimiters and part headers included, so its last report
    // equals the size of the body the server received and not just that of the files.
    EXPECT_EQ(progress.back().first, request.body.size());
    EXPECT_EQ(progress.back().second, request.body.size());
}

TEST_F(HttpClientTest, DataHoldingTheBoundaryGetsAFreshOne)
{
    server.setFallback(StandInReply::json("{}"));
    // Holds both the delimiter between parts and the closing one, each on a line of its own.
    // Framed with the form's boundary, a parser would end the file after "before".
    const QByteArray tricky = "before\r\n--7cd4a6d158c--\r\nafter\r\n--7cd4a6d158c\r\n";
    MultipartForm form("7cd4a6d158c");
    form.addField("commandtype", "upload");
    // The quote and the line break in the file name would end the header's value or the header
    // line itself if they went out as they are. They are sent as %22, %0D and %0A.
    form.addFile("fileupload", "a\"b\r\n.jpg", "image/jpg", tricky);

    auto outcome = std::make_shared<Outcome>();
    client->postMultipart(kTerminalPath, form, onSuccess(outcome), onFailure(outcome));
    ASSERT_TRUE(waitForOutcome(outcome));

    const testsupport::StandInRequest request = server.lastRequest();
    EXPECT_NE(request.header("Content-Type"), "multipart/form-data; boundary=7cd4a6d158c");
    const QList<testsupport::StandInPart> byPython = pythonSplitMultipart(request.header("Content-Type"), request.body);
    for (const auto& parts : {request.parts, byPython}) {
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].data, "upload");
        EXPECT_EQ(parts[1].data, tricky);
        EXPECT_EQ(parts[1].fileName, "a%22b%0D%0A.jpg");
    }
}

TEST_F(HttpClientTest, AFilePartGoesOutFromDiskAndOneHoldingTheBoundaryIsSentWithAFreshOne)
{
    server.setFallback(StandInReply::json(R"({"result":1})"));
    const QString bigPath = homePath() + "/video.mp4";
    // 1 MB holding every byte value and 48 MB of filler: 49 MB, far above the 4 MB of growth
    // allowed below. It is allocated before the first heap reading, so it does not count in the
    // difference.
    const QByteArray big = everyByte(4 * 1024) + QByteArray(48 * 1024 * 1024, 'v');
    {
        QFile file(bigPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(big), big.size());
    }
    MultipartForm form("7cd4a6d158c");
    form.addField("commandtype", "uploadfile");
    form.addFileFromPath("fileupload", bigPath);

    // Asking for the upload builds nothing of the file's size.
    const struct mallinfo2 before = mallinfo2();
    auto outcome = std::make_shared<Outcome>();
    client->postMultipart(kTerminalPath, form, onSuccess(outcome), onFailure(outcome));
    const struct mallinfo2 after = mallinfo2();
    // Adds the bytes in use in the heap to those in blocks mapped on their own, where large
    // allocations usually go; either figure alone could miss a 49 MB body. The signed casts
    // matter: memory freed in between makes the difference negative, and an unsigned one would
    // wrap to a huge number.
    EXPECT_LT(qint64(after.uordblks + after.hblkhd) - qint64(before.uordblks + before.hblkhd), 4 * 1024 * 1024)
        << "the body was built in memory";
    ASSERT_TRUE(waitForOutcome(outcome, 30000));
    ASSERT_EQ(outcome->successes, 1) << outcome->error.description.toStdString();
    {
        const testsupport::StandInRequest request = server.lastRequest();
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=7cd4a6d158c");
        ASSERT_EQ(request.parts.size(), 2);
        EXPECT_EQ(request.parts[1].fileName, "video.mp4");
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two values of 49 MB.
        EXPECT_TRUE(request.parts[1].data == big) << "the file arrived changed";
    }

    // A file on disk that holds the delimiter goes out again, framed with
    // a boundary of its own, and arrives whole.
    const QString trickyPath = homePath() + "/notes.txt";
    const QByteArray tricky = "before\r\n--7cd4a6d158c--\r\nafter\r\n--7cd4a6d158c\r\n" + everyByte(300);
    {
        QFile file(trickyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tricky);
    }
    MultipartForm second("7cd4a6d158c");
    second.addField("commandtype", "upload");
    second.addFileFromPath("fileupload", trickyPath, QString(), "text/plain");
    auto again = std::make_shared<Outcome>();
    client->postMultipart(kTerminalPath, second, onSuccess(again), onFailure(again));
    ASSERT_TRUE(waitForOutcome(again));
    ASSERT_EQ(again->successes, 1) << again->error.description.toStdString();
    // (The first try, stopped, may be recorded after the second.)
    const QList<testsupport::StandInRequest> sent = server.requestsTo({}, {{"commandtype", "upload"}});
    // Looks for the request by its boundary, not by its place in the list: the record may also
    // hold the try framed with the form's own boundary.
    const auto fresh = std::find_if(sent.begin(), sent.end(), [](const testsupport::StandInRequest& r) {
        return r.header("Content-Type") != "multipart/form-data; boundary=7cd4a6d158c";
    });
    ASSERT_NE(fresh, sent.end());
    const QList<testsupport::StandInPart> byPython = pythonSplitMultipart(fresh->header("Content-Type"), fresh->body);
    for (const auto& parts : {fresh->parts, byPython}) {
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].data, "upload");
        EXPECT_EQ(parts[1].data, tricky);
    }
}

// The file's bytes are looked at for the delimiter wherever it lies: at
// the start, across the search's 64-byte steps, across two reads of the
// file (256 kB each), at its very end; and bytes that only begin and end
// like it leave the form's boundary alone.
TEST_F(HttpClientTest, AFileHoldingTheDelimiterAnywhereIsSentWithAFreshBoundary)
{
    server.setFallback(StandInReply::json(R"({"result":1})"));
    const QByteArray delimiter = "--7cd4a6d158c";
    // As long as the delimiter, 13 bytes, with the same first and last bytes; only one in the
    // middle differs. A search that compares just the ends would take it for the real one.
    const QByteArray nearMiss = "--7cd4a6X158c";
    // 600 kB takes two full reads of 256 kB and a third of 88 kB, so there are two seams between
    // reads for the cases to lie across.
    const qsizetype size = 600 * 1024;
    const qsizetype read = 256 * 1024;
    struct Case {
        qsizetype at;
        QByteArray bytes;
        bool fresh;
    };
    // At 63 the delimiter has one byte in the first 64-byte step, and at 59 it has five. At read -
    // 5 five bytes end the first read and eight begin the second; at 2 * read - 12 only the last
    // byte falls in the third. The near misses lie at a seam and at the end of the file, where a
    // search is most likely to go wrong.
    const QList<Case> cases = {
        {0, delimiter, true},
        {63, delimiter, true},
        {64 - 5, delimiter, true},
        {read - 5, delimiter, true},
        {2 * read - 12, delimiter, true},
        {size - delimiter.size(), delimiter, true},
        {read - 5, nearMiss, false},
        {size - nearMiss.size(), nearMiss, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << (c.fresh ? "" : ", a near miss"));
        // Bytes with no pattern a search could skip over.
        QByteArray bytes = testsupport::incompressible(int(size));
        // Replaces as many bytes as it inserts, so the file keeps its size and the offsets in the
        // list stay true.
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        // Makes sure that the filler holds no delimiter by chance. The second search starts one
        // byte past the planted one, so it skips that one but would find any other after it.
        ASSERT_FALSE(bytes.left(c.at).contains(delimiter) || bytes.mid(c.at + 1).contains(delimiter));
        const QString path = homePath() + QStringLiteral("/clip-%1.bin").arg(number);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        // Each case has a command of its own, so the search in the server's record finds only this
        // case's tries. The number goes up here, after the file name has used it.
        const QString command = QStringLiteral("upload-%1").arg(number++);
        MultipartForm form("7cd4a6d158c");
        form.addField("commandtype", command);
        form.addFileFromPath("fileupload", path);
        auto outcome = std::make_shared<Outcome>();
        client->postMultipart(kTerminalPath, form, onSuccess(outcome), onFailure(outcome));
        ASSERT_TRUE(waitForOutcome(outcome, 30000));
        ASSERT_EQ(outcome->successes, 1) << outcome->error.description.toStdString();
        // (A first try stopped at the delimiter may be recorded too.)
        const QList<testsupport::StandInRequest> sent = server.requestsTo({}, {{"commandtype", command}});
        // Takes the try that brought both parts with the file complete; a try that was stopped has
        // a shorter file or lacks the part.
        const auto whole = std::find_if(sent.begin(), sent.end(), [&](const testsupport::StandInRequest& r) {
            return r.parts.size() == 2 && r.parts[1].data == bytes;
        });
        ASSERT_NE(whole, sent.end()) << "the file did not arrive whole";
        // Checks both directions: a file with the delimiter must arrive under another boundary,
        // and a near miss must leave the form's boundary in place.
        EXPECT_EQ(whole->header("Content-Type") != "multipart/form-data; boundary=7cd4a6d158c", c.fresh);
    }
}

TEST_F(HttpClientTest, UnreadableFileFailsWithoutSending)
{
    MultipartForm form("7cd4a6d158c");
    // The missing file is to be reported through the failure block once the form is posted, not by
    // this call, whose result the test does not look at.
    form.addFileFromPath("fileupload", homePath() + "/missing.jpg");
    auto outcome = std::make_shared<Outcome>();
    client->postMultipart(kTerminalPath, form, onSuccess(outcome), onFailure(outcome));
    ASSERT_TRUE(waitForOutcome(outcome));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->error.code, HttpError::FileDoesNotExist);
    // The file is found missing before anything goes out, so the server does not see even the
    // start of a request.
    EXPECT_EQ(server.requestCount(), 0);
}

// A file that got shorter after the form took its size (a recording cut,
// a file replaced while it is sent) fails the upload: the server is never
// handed a body shorter than its announced length as if it were whole,
// whether the file's bytes are read on the transport's thread or by a
// worker.
TEST_F(HttpClientTest, AFileThatGotShorterWhileItIsSentFailsTheUpload)
{
    server.setFallback(StandInReply::json(R"({"result":1})"));
    const QString path = homePath() + QStringLiteral("/clip.mp4");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is written as 64 blocks of 1 MB, large enough that the transport cannot have
        // read it all when it is cut.
        const QByteArray block(1024 * 1024, 'v');
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(file.write(block), block.size());
    }
    MultipartForm form("7cd4a6d158c");
    form.addFileFromPath("fileupload", path);
    auto outcome = std::make_shared<Outcome>();
    // Runs without the event loop in between: the file is cut in the very next step, after the
    // request was asked for with the full 64 MB in place.
    client->postMultipart(kTerminalPath, form, onSuccess(outcome), onFailure(outcome));
    // Cut before the transport could have read past its first megabytes.
    ASSERT_TRUE(QFile::resize(path, 64 * 1024));
    ASSERT_TRUE(waitForOutcome(outcome, 30000));
    EXPECT_EQ(outcome->successes, 0);
    EXPECT_EQ(outcome->failures, 1);
    // The file still exists, but with 64 kB instead of 64 MB. Losing its end is reported with the
    // same code as a file that is not there.
    EXPECT_EQ(outcome->error.code, HttpError::FileDoesNotExist) << outcome->error.description.toStdString();
}

TEST_F(HttpClientTest, FailuresReachTheFailureBlockOnce)
{
    struct Case {
        const char* name;
        StandInReply reply;
        QString domain;
        int code;
    };
    // The cases follow the order in which a reply is judged. A 500 fails for its status though its
    // JSON is valid; text/plain and a missing type fail though the body would parse; only a 200 of
    // an accepted type fails for its JSON. A change of that order would alter the domain a caller
    // sees.
    const QList<Case> cases{
        {"closed without answer", StandInReply::closeWithoutAnswer(), HttpError::TransportDomain,
         HttpError::NetworkConnectionLost},
        // Qt reports an answer that is not HTTP as a lost connection.
        {"not HTTP", StandInReply::rawBytes("SMTP ready\r\n\r\n"), HttpError::TransportDomain,
         HttpError::NetworkConnectionLost},
        {"server error", StandInReply::json(R"({"result":1})", 500), HttpError::ResponseDomain,
         HttpError::BadServerResponse},
        {"not found", StandInReply::json("{}", 404), HttpError::ResponseDomain, HttpError::BadServerResponse},
        {"html", StandInReply::text("<html></html>", "text/html"), HttpError::ResponseDomain,
         HttpError::CannotDecodeContentData},
        {"plain text", StandInReply::text(R"({"result":1})", "text/plain"), HttpError::ResponseDomain,
         HttpError::CannotDecodeContentData},
        {"no content type",
         StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n{\"result\":1}"),
         HttpError::ResponseDomain, HttpError::CannotDecodeContentData},
        {"not JSON", StandInReply::json("result=1"), HttpError::JsonDomain, HttpError::JsonParseFailed},
        {"truncated JSON", StandInReply::json(R"({"result":1,"desc":"x")"), HttpError::JsonDomain,
         HttpError::JsonParseFailed},
        {"two values", StandInReply::json(R"({"a":1} {"b":2})"), HttpError::JsonDomain, HttpError::JsonParseFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also its command, so each case gets the reply scripted for it and not
        // that of the one before.
        server.onCommand(c.name, c.reply);
        const OutcomePtr outcome = postForm({{"commandtype", c.name}});
        ASSERT_TRUE(waitForOutcome(outcome));
        EXPECT_EQ(outcome->successes, 0);
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_TRUE(outcome->allOnMainThread);
        EXPECT_EQ(outcome->error.domain, c.domain);
        EXPECT_EQ(outcome->error.code, c.code) << outcome->error.description.toStdString();
        // A failure has to bring some text along, whatever its domain, as callers may show it.
        EXPECT_FALSE(outcome->error.description.isEmpty());
    }
}

TEST_F(HttpClientTest, AReplyWithoutEndIsStoppedAtItsBoundAndATrickleAtTheDeadline)
{
    // Has a name so that it lives to the end of the test; an unnamed object would be destroyed at
    // the end of this line, before any request is made.
    const testsupport::ShortRequestDeadline deadline(1500);
    struct Case {
        const char* name;
        StandInReply reply;
        bool tooLarge; // else timed out
    };
    // The chunk size is hexadecimal: 4000 stands for the 16,384 blanks that follow it, so each
    // repeated piece is a complete chunk. Blanks are valid space before a JSON value, so nothing
    // in the bytes themselves ends the reply early.
    const QList<Case> cases{
        {"a body without end", testsupport::endlessBody("application/json"), true},
        // Paced as a fast network would bring it: Qt's chunked reader reads
        // on for as long as its socket has bytes, so a sender on loopback
        // faster than the reader pushes past any bound before the app sees
        // a byte (a network a phone uses is far slower than that reader).
        {"a chunked body without end",
         StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
                              "4000\r\n" + QByteArray(0x4000, ' ') + "\r\n", testsupport::kEndlessBodyBytes, 1),
         true},
        {"a length of 5 GB announced", testsupport::claimsFiveGigabytes("application/json"), true},
        {"one byte at a time", testsupport::trickle("application/json", 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the request, because the list of ended streams grows over all cases; only a
        // longer list shows that this case's stream has ended.
        const qsizetype ended = server.endedStreams().size();
        server.onCommand(c.name, c.reply);
        const OutcomePtr outcome = postForm({{"commandtype", c.name}});
        ASSERT_TRUE(waitForOutcome(outcome, 20000));
        EXPECT_EQ(outcome->failures, 1);
        // The two ends are kept apart: exceeding the bound must not be reported as a timeout, nor
        // a slow reply as too large.
        EXPECT_TRUE(c.tooLarge ? outcome->error.isTooLarge() : outcome->error.isTimeout())
            << outcome->error.description.toStdString();
        // What had arrived before the stop is not handed over, so no caller can take part of a
        // reply for the whole.
        EXPECT_TRUE(outcome->response.body.isEmpty());
        // The app closed the connection long before the end.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.endedStreams().size() > ended; }, 10000));
        // The entry is the number of bytes the server got rid of; a full count would mean that the
        // client had read on to the end.
        EXPECT_LT(server.endedStreams().last(), testsupport::kEndlessBodyBytes);
    }
}

// A server that sends as fast as the link allows while the app's main thread
// is busy: the client reads no further than the bound (plus what the
// socket buffers hold) whatever frames the reply or comes before it --
// chunks, one declared huge chunk, a POST's or an upload's answer, a
// redirect -- and fails the request as too large.
TEST_F(HttpClientTest, AFloodIsReadNoFurtherThanItsBoundWhateverFramesIt)
{
    constexpr qint64 kFlood = 256LL * 1024 * 1024;
    struct Case {
        const char* name;
        const char* how;
        StandInReply reply;
    };
    // The column after the name selects the call made below: a GET, a form POST, an upload, or a
    // GET to an address that redirects to the flood.
    const QList<Case> cases{
        {"chunks to a GET", "get", testsupport::endlessChunks("application/json", kFlood)},
        {"chunks to a form POST", "post", testsupport::endlessChunks("application/json", kFlood)},
        {"chunks to a 1 MB upload", "upload", testsupport::endlessChunks("application/json", kFlood)},
        {"chunks after a 302", "moved", testsupport::endlessChunks("application/json", kFlood)},
        {"one huge chunk", "post", testsupport::oneHugeChunk("application/json", kFlood)},
    };
    server.onPath("/flood/moved", testsupport::redirectTo("/flood/target"));
    MultipartForm upload;
    upload.addField("commandtype", "uploadToNetDisk");
    upload.addFile("fileupload", "photo.jpg", "image/jpeg", QByteArray(1024 * 1024, 'p'));
    for (const Case& c : cases) {
        // All the cases share one address, so its reply is set anew before the tries of each case.
        server.onPath("/flood/target", c.reply);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(testing::Message() << c.name << ", try " << attempt);
            const qsizetype ended = server.endedStreams().size();
            // The server's counters run on through all the tries, so both are read before the
            // request and later compared with these values.
            const qint64 from = server.streamedBytes();
            auto outcome = std::make_shared<Outcome>();
            const QString how = QString::fromLatin1(c.how);
            if (how == "get" || how == "moved")
                client->get(how == "get" ? "flood/target" : "flood/moved", {}, onSuccess(outcome), onFailure(outcome));
            else if (how == "upload")
                client->postMultipart("flood/target", upload, onSuccess(outcome), onFailure(outcome));
            else
                client->postForm("flood/target", {{"commandtype", "list"}}, onSuccess(outcome), onFailure(outcome));
            // The event loop must run until the flood has begun. If the main thread were blocked
            // earlier, the request might never have left and there would be nothing to measure.
            ASSERT_TRUE(testsupport::waitUntil([&] { return server.streamedBytes() > from; }, 10000));
            // Keeps the main thread busy while the server sends, so the bound has to hold without
            // any help from the event loop. Only the wait after it lets the failure block run.
            testsupport::busyWhileServerStreams(server, from,
                                                plat::ReplyLimits::ReplyBytes + testsupport::kSocketBufferBytes);
            ASSERT_TRUE(waitForOutcome(outcome, 20000));
            EXPECT_EQ(outcome->failures, 1);
            EXPECT_TRUE(outcome->error.isTooLarge()) << outcome->error.description.toStdString();
            EXPECT_TRUE(outcome->response.body.isEmpty());
            ASSERT_TRUE(testsupport::waitUntil([&] { return server.endedStreams().size() > ended; }, 10000));
            // The server counts what it wrote, including bytes the client never read that still
            // sat in socket buffers; the allowance on top of the reply's bound is for those.
            EXPECT_LT(server.endedStreams().last(), plat::ReplyLimits::ReplyBytes + testsupport::kSocketBufferBytes);
        }
    }
}

// A compressed reply counts by what it decodes to: a bomb of 100 kB that
// decodes to 100 MB is stopped at the bound at once, announced or streamed
// without end; a body that does not decode, or in an encoding not asked
// for, is a failure of its own, never an empty success. A small compressed
// reply reads as usual, stacked encodings too.
TEST_F(HttpClientTest, ACompressedReplyIsBoundedByItsDecodedBytesAndOneThatDoesNotDecodeFails)
{
    using testsupport::compressionBomb;
    // Plain JSON, used under labels it does not match: as a body that is not gzip, and as one in
    // an encoding the client does not read.
    const QByteArray notGzip = R"({"result":1})";
    const QByteArray small = R"({"result":1,"list":[1,2,3]})";
    auto compressed = [](const QByteArray& encoding, const QByteArray& body) {
        // Written as raw bytes so that the label, the length and the body can be put together
        // freely. The length is that of the compressed body, as it is on the wire.
        return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: "
                                      + encoding + "\r\nContent-Length: " + QByteArray::number(body.size())
                                      + "\r\nConnection: close\r\n\r\n" + body);
    };
    struct Case {
        const char* name;
        StandInReply reply;
        int code; // 0: success
    };
    // Content-Encoding names the encodings in the order they were applied. For "deflate, gzip" the
    // body is therefore deflated first and gzipped second, and the client has to undo gzip before
    // deflate.
    const QList<Case> cases{
        {"gzip bomb, announced", compressionBomb("application/json", "gzip", true), HttpError::ReplyTooLarge},
        {"gzip bomb, streamed", compressionBomb("application/json", "gzip", false), HttpError::ReplyTooLarge},
        {"deflate bomb, announced", compressionBomb("application/json", "deflate", true), HttpError::ReplyTooLarge},
        {"deflate bomb, streamed", compressionBomb("application/json", "deflate", false), HttpError::ReplyTooLarge},
        {"gzip that is none", compressed("gzip", notGzip), HttpError::CannotDecodeRawData},
        {"an encoding not asked for", compressed("compress", notGzip), HttpError::CannotDecodeRawData},
        {"two encodings", compressed("deflate, gzip", testsupport::gzipOf(testsupport::deflateOf(small))), 0},
        {"small gzip", compressed("gzip", testsupport::gzipOf(small)), 0},
        {"small deflate", compressed("deflate", testsupport::deflateOf(small)), 0},
    };
    // Far below the 60 s a streamed bomb would otherwise hold the request.
    plat::HttpRequestOptions options;
    options.timeoutMs = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onCommand(c.name, c.reply);
        const OutcomePtr outcome = postForm({{"commandtype", c.name}}, options);
        ASSERT_TRUE(waitForOutcome(outcome, 20000));
        if (c.code == 0) {
            ASSERT_EQ(outcome->successes, 1) << outcome->error.description.toStdString();
            // The three entries can only be read if the body was really decoded, so this tells a
            // decoded reply from one passed on as it came.
            EXPECT_EQ(outcome->parsed.toMap().value("list").toList().size(), 3);
            continue;
        }
        EXPECT_EQ(outcome->successes, 0);
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error.code, c.code) << outcome->error.description.toStdString();
        EXPECT_FALSE(outcome->error.description.isEmpty());
        // No decoded beginning of a stopped reply is handed over, nor the raw bytes of one that
        // could not be decoded.
        EXPECT_TRUE(outcome->response.body.isEmpty());
    }
    // Guards against the code falling through to the general text for an unknown error, which
    // would tell the user nothing of its own.
    EXPECT_NE(HttpError::transport(HttpError::CannotDecodeRawData, QUrl()).description,
              HttpError::transport(HttpError::Unknown, QUrl()).description);
}

// Redirects are followed to http(s) addresses only, and not for ever; a
// form POST answered by a 302 is fetched with a GET, as browsers do.
TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToWebAddressesAndNotForEver)
{
    server.onPath("/list", StandInReply::json(R"({"result":1})"));
    server.onPath("/moved", testsupport::redirectTo("/list"));
    server.onPath("/to-ftp", testsupport::redirectTo("ftp://127.0.0.1/list"));
    server.onPath("/to-file", testsupport::redirectTo("file:///etc/passwd"));
    // Leads to itself, so only a limit kept by the client ends it.
    server.onPath("/loop", testsupport::redirectTo("/loop"));

    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST" : "GET");
        auto outcome = std::make_shared<Outcome>();
        if (post)
            client->postForm("moved", {{"a", "1"}}, onSuccess(outcome), onFailure(outcome));
        else
            client->get("moved", {}, onSuccess(outcome), onFailure(outcome));
        ASSERT_TRUE(waitForOutcome(outcome));
        ASSERT_EQ(outcome->successes, 1) << outcome->error.description.toStdString();
        // The response carries the address it finally came from, not the one that was asked for.
        EXPECT_EQ(outcome->response.url.path(), "/list");
        EXPECT_EQ(outcome->parsed.toMap().value("result").toInt(), 1);
        EXPECT_EQ(server.requestsTo("/list").last().method, "GET");
    }
    // Only the domain is checked here, so the test does not depend on which transport error each
    // refusal is reported as.
    for (const char* path : {"to-ftp", "to-file", "loop"}) {
        SCOPED_TRACE(path);
        auto outcome = std::make_shared<Outcome>();
        client->get(QString::fromLatin1(path), {}, onSuccess(outcome), onFailure(outcome));
        ASSERT_TRUE(waitForOutcome(outcome));
        EXPECT_EQ(outcome->successes, 0);
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error.domain, HttpError::TransportDomain);
    }
    // Eleven is the first request and ten redirects followed.
    EXPECT_LE(server.requestsTo("/loop").size(), 11);
}

TEST_F(HttpClientTest, ClosedPortFailsToConnect)
{
    quint16 port = 0;
    {
        // Listens without naming a port, so the system picks a free one. When the block ends the
        // probe closes, and the port is left with nothing listening on it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    HttpClient closed(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    auto outcome = std::make_shared<Outcome>();
    closed.postForm(kTerminalPath, {{"commandtype", "getmaxid"}}, onSuccess(outcome), onFailure(outcome));
    ASSERT_TRUE(waitForOutcome(outcome));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->successes, 0);
    EXPECT_EQ(outcome->error.code, HttpError::CannotConnectToHost);
    // The error names the address that failed, which a caller with several requests needs to tell
    // them apart.
    EXPECT_EQ(outcome->error.userInfo.value(HttpError::UrlKey).toUrl().port(), port);
}

TEST_F(HttpClientTest, SilentServerTimesOutOnce)
{
    // The answer comes after 3000 ms, the request gives up after 200, and the test waits at most
    // 2500. What arrives in that time can therefore not be the answer.
    server.onCommand("slow", StandInReply::json("{}").delayed(3000));
    plat::HttpRequestOptions options;
    options.timeoutMs = 200;
    const OutcomePtr outcome = postForm({{"commandtype", "slow"}}, options);
    ASSERT_TRUE(waitForOutcome(outcome, 2500));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_TRUE(outcome->error.isTimeout());
    // The number itself is pinned besides isTimeout(), so code that compares the raw value keeps
    // working.
    EXPECT_EQ(outcome->error.code, -1001);
    // A timeout set for one request must not change the default that the client uses for the
    // others.
    EXPECT_EQ(client->timeoutInterval(), HttpClient::DefaultTimeoutMs);
}

TEST_F(HttpClientTest, CancelEndsWithTheCancelledErrorOnce)
{
    server.onCommand("slow", StandInReply::json(R"({"result":1})").delayed(3000));

    // Cancelled while the server is answering.
    auto running = std::make_shared<Outcome>();
    HttpTaskPtr task =
        client->postForm(kTerminalPath, {{"commandtype", "slow"}}, onSuccess(running), onFailure(running));
    // Makes sure the request has reached the server, so this cancel hits a running transfer and
    // not one still waiting to leave.
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    ASSERT_TRUE(waitForOutcome(running, 2500));
    EXPECT_EQ(running->failures, 1);
    EXPECT_TRUE(running->error.isCancelled());
    // Pins the number that goes with isCancelled(), as callers may compare it directly.
    EXPECT_EQ(running->error.code, -999);
    EXPECT_TRUE(task->isFinished());

    // Cancelled before it left, and all of a client's requests at once.
    auto early = std::make_shared<Outcome>();
    // Cancelled before the event loop had a chance to run. The failure block must still be called
    // once: a cancelled request is reported, not dropped without a word.
    client->postForm(kTerminalPath, {{"commandtype", "slow"}}, onSuccess(early), onFailure(early))->cancel();
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    client->postForm(kTerminalPath, {{"commandtype", "slow"}}, onSuccess(first), onFailure(first));
    client->get("x", {}, onSuccess(second), onFailure(second));
    // Has to reach requests of either method; the one cancelled just above must not be reported a
    // second time by it.
    client->cancelAllOperations();
    for (const OutcomePtr& outcome : {early, first, second}) {
        ASSERT_TRUE(waitForOutcome(outcome, 2500));
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_TRUE(outcome->error.isCancelled());
    }

    // A cancel after delivery changes nothing.
    server.onCommand("fast", StandInReply::json(R"({"result":1})"));
    auto done = std::make_shared<Outcome>();
    HttpTaskPtr finished = client->postForm(kTerminalPath, {{"commandtype", "fast"}}, onSuccess(done), onFailure(done));
    ASSERT_TRUE(waitForOutcome(done));
    finished->cancel();
    // The Outcome already has its call, so this returns at once apart from running what is queued.
    // A failure wrongly sent by the late cancel would be counted here.
    waitForOutcome(done);
    EXPECT_EQ(done->successes, 1);
    EXPECT_EQ(done->failures, 0);
}

TEST_F(HttpClientTest, DestroyedClientEndsItsRequestsAsCancelled)
{
    server.onCommand("slow", StandInReply::json("{}").delayed(3000));
    const OutcomePtr outcome = postForm({{"commandtype", "slow"}});
    ASSERT_TRUE(server.waitForRequests(1));
    // Destroys the client with a request open. The blocks outlive it and must still be told, or a
    // screen waiting for them would wait for ever.
    client.reset();
    ASSERT_TRUE(waitForOutcome(outcome, 2500));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_TRUE(outcome->error.isCancelled());

    // Dropped from its own progress block, while the transfer runs.
    server.on("GET", "/big", StandInReply::text(everyByte(20000), "application/octet-stream"));
    // A client of its own, since the fixture's has just been destroyed. It is on the heap so that
    // the block can destroy it.
    auto other = std::make_unique<HttpClient>(QUrl(server.baseUrl()));
    auto dropped = std::make_shared<Outcome>();
    plat::HttpRequestOptions options;
    // Destroys the client from within a call that its own transfer is making, so the code that
    // made the call must not touch the client afterwards. Further calls do no harm, as resetting
    // an empty pointer does nothing.
    options.downloadProgress = [&](qint64, qint64) { other.reset(); };
    other->get("big", {}, onSuccess(dropped), onFailure(dropped), options);
    ASSERT_TRUE(waitForOutcome(dropped));
    // Asks only for one call in all, without saying which block: the point is that dropping the
    // client in mid-transfer neither loses the end nor reports it twice.
    EXPECT_EQ(dropped->calls(), 1);
    EXPECT_EQ(other, nullptr);
}

TEST_F(HttpClientTest, JsonValuesComeAsJsonGivesThem)
{
    struct Case {
        QByteArray body;
        QByteArray contentType;
        QVariant expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; read through one it would come out
    // as ...992. An empty body succeeds with an invalid value, while the text "null" gives a null
    // one, and callers can tell them apart. A byte order mark is skipped, the charset in the type
    // decides how text is decoded, and without one it is read as UTF-8.
    const QList<Case> cases{
        {"null", "application/json", QVariant::fromValue(nullptr)},
        {"[1, 2.5, \"3\"]", "text/json", QVariantList{qlonglong(1), 2.5, "3"}},
        {"-10000", "text/javascript", qlonglong(-10000)},
        {"9007199254740993", "application/json", qlonglong(9007199254740993LL)},
        {"\"text\"", "application/json; charset=utf-8", "text"},
        {"", "application/json", QVariant()},
        {"\xEF\xBB\xBF{\"a\":\"b\"}", "application/json", QVariantMap{{"a", "b"}}},
        {QByteArray::fromHex("7b2261223a22d6d0cec4227d"), "application/json; charset=GBK", QVariantMap{{"a", "中文"}}},
        {"{\"a\":\"\xe4\xb8\xad\"}", "text/javascript", QVariantMap{{"a", "中"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.onCommand("value", StandInReply::text(c.body, c.contentType));
        const OutcomePtr outcome = postForm({{"commandtype", "value"}});
        ASSERT_TRUE(waitForOutcome(outcome));
        ASSERT_EQ(outcome->successes, 1) << outcome->error.description.toStdString();
        // Comparing values alone is not enough, since QVariant holds an integer and a double of
        // equal value to be equal.
        EXPECT_EQ(outcome->parsed.typeId(), c.expected.typeId());
        EXPECT_EQ(outcome->parsed, c.expected);
    }
}

namespace {

// A JSON list of `count` small entries ("[{"id":0},...]").
QByteArray entries(int count)
{
    QByteArray out = "[";
    // A comma goes before each entry but the first, so entries(2) gives [{"id":0},{"id":1}] and
    // entries(0) an empty list.
    for (int i = 0; i < count; ++i)
        out += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i) + "}";
    return out + "]";
}

} // namespace

// A reply larger than a phone can show is refused whole before it is built:
// a text over 10 MB, or a list anywhere in it of more than 10,000 entries.
// One at the bounds is read as usual.
TEST_F(HttpClientTest, AReplyBeyondTheBoundsIsRefusedWhole)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool refused;
    };
    // 10,000 entries are still read and 10,001 are not, which fixes the bound to the entry. In the
    // last case the outer list has a single entry and only the one inside it is too long, so lists
    // have to be counted at every depth.
    const QList<Case> cases{
        {"10,000 entries", entries(10000), false},
        {"10,001 entries", entries(10001), true},
        {"100,000 entries in a reply's list", "{\"result\":1,\"list\":" + entries(100000) + "}", true},
        {"a list nested deeper", "{\"data\":[{\"rows\":" + entries(10001) + "}]}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onCommand("value", StandInReply::text(c.body, "application/json"));
        const OutcomePtr outcome = postForm({{"commandtype", "value"}});
        ASSERT_TRUE(waitForOutcome(outcome, 30000));
        EXPECT_EQ(outcome->failures, c.refused ? 1 : 0);
        EXPECT_EQ(outcome->successes, c.refused ? 0 : 1);
        if (c.refused) {
            EXPECT_TRUE(outcome->error.isTooLarge()) << outcome->error.description.toStdString();
            // Nothing that was read before the refusal reaches the caller.
            EXPECT_FALSE(outcome->parsed.isValid());
        }
    }
    // A text over 10 MB, judged as every reply is.
    const plat::HttpResult text = plat::JSONRequestOperation::parseJson(
        "{\"text\":\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}", false, QUrl("http://127.0.0.1/x"));
    // The text is 10,485,760 letters and 11 bytes of JSON around them, just over 10 MB. It is
    // judged by calling the parser directly, with no server involved.
    ASSERT_TRUE(text.error.has_value());
    EXPECT_TRUE(text.error->isTooLarge());
}

namespace {

// An app-style JSON operation: also takes text/plain, reads a one-blank body
// as no reply, keeps the first of two objects written back to back, and
// turns result -10000 into a failure.
class TolerantOperation : public plat::JSONRequestOperation {
public:
    TolerantOperation()
    {
        // Starts from the default types and adds one, so replies of type application/json are
        // still accepted.
        QSet<QString> types = defaultAcceptableContentTypes();
        types.insert("text/plain");
        setAcceptableContentTypes(types);
    }

protected:
    // Changes the raw body before it is parsed; whatever it returns is what the JSON reader sees.
    QByteArray preprocessBody(const QByteArray& body, const HttpResponse&) const override
    {
        // An empty body counts as a success with an invalid value, so this turns a reply of one
        // blank from a parse error into "no reply".
        if (body == " ")
            return {};
        // Looks for a closing quote and brace directly followed by a new object. In
        // {"result":1,"desc":"ok"}{"result":2,"desc":"x"} that is found at 22, and left(24) keeps
        // the first object with its brace. Objects are not split when the first ends in a number
        // or when a blank lies between them.
        const qsizetype cut = body.indexOf("\"}{\"");
        return cut < 0 ? body : body.left(cut + 2);
    }
    // Runs on a body that has already parsed and may still turn it into a failure; no value means
    // that the reply stands.
    std::optional<HttpError> validateParsed(const QVariant& parsed, const HttpResponse& response) const override
    {
        // Compared as text, so the number -10000 and the string "-10000" are treated alike. A
        // reply that is not an object gives an empty map and passes.
        if (parsed.toMap().value("result").toString() == "-10000")
            return HttpError{-10000, "app", "rejected", {{"url", response.url}}};
        return std::nullopt;
    }
};

} // namespace

TEST_F(HttpClientTest, ClientSubclassesChooseTheirOwnJsonOperation)
{
    // Comes after the fixture's registration of the plain JSON operation. That the text/plain
    // replies below succeed shows that the later registration is the one used.
    client->registerOperationClass([] { return std::make_unique<TolerantOperation>(); });
    struct Case {
        QByteArray body;
        QByteArray contentType;
        bool succeeds;
        QVariant parsed;
    };
    // The failing cases are of two kinds: a result turned down after parsing, as a number and as a
    // string, and a type that even the wider list does not hold.
    const QList<Case> cases{
        {R"({"result":1,"desc":"ok"}{"result":2,"desc":"x"})", "text/plain", true,
         QVariantMap{{"result", qlonglong(1)}, {"desc", "ok"}}},
        {" ", "text/plain", true, QVariant()},
        {R"({"result":-10000})", "application/json", false, QVariant()},
        {R"({"result":"-10000"})", "application/json", false, QVariant()},
        {"<html/>", "text/html", false, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.onCommand("tolerant", StandInReply::text(c.body, c.contentType));
        const OutcomePtr outcome = postForm({{"commandtype", "tolerant"}});
        ASSERT_TRUE(waitForOutcome(outcome));
        EXPECT_EQ(outcome->successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(outcome->failures, c.succeeds ? 0 : 1);
        if (c.succeeds) {
            EXPECT_EQ(outcome->parsed, c.parsed);
        }
    }

    // Without an acceptable Accept header the plain operation runs: any 2xx
    // body succeeds, unparsed.
    server.onCommand("plain", StandInReply::text("<html/>", "text/html"));
    plat::HttpRequestOptions options;
    // A request's own header takes the place of the client's default, and with it changes which
    // operation reads the reply.
    options.headers = {{"Accept", "text/html"}};
    const OutcomePtr plain = postForm({{"commandtype", "plain"}}, options);
    ASSERT_TRUE(waitForOutcome(plain));
    EXPECT_EQ(plain->successes, 1);
    // An invalid value tells the caller that nobody read the body; the bytes themselves are still
    // in the response.
    EXPECT_FALSE(plain->parsed.isValid());
    EXPECT_EQ(plain->response.body, "<html/>");

    // A request may name its own operation; it wins over the registered ones
    // even when the Accept header would choose them. Its reading of the body
    // runs off the main thread; only the blocks run on it.
    struct UpperCaseOperation : plat::HttpRequestOperation {
        // The counters are atomic because a worker raises them and the test reads them on the main
        // thread, and behind pointers because processResponse is const and could not change plain
        // members.
        std::shared_ptr<std::atomic<int>> mainThreadReads = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
        plat::HttpResult processResponse(const HttpResponse& response) const override
        {
            ++*reads;
            if (QThread::currentThread() == qApp->thread())
                ++*mainThreadReads;
            return plat::HttpResult::success(QString::fromUtf8(response.body).toUpper());
        }
    };
    server.onCommand("own", StandInReply::text("abc", "text/html"));
    plat::HttpRequestOptions own;
    // The test keeps its own share of the operation, so the counters can still be read after the
    // request is done with it.
    const auto operation = std::make_shared<UpperCaseOperation>();
    own.operation = operation;
    const OutcomePtr owned = postForm({{"commandtype", "own"}}, own);
    ASSERT_TRUE(waitForOutcome(owned));
    EXPECT_EQ(owned->successes, 1);
    EXPECT_TRUE(owned->allOnMainThread);
    EXPECT_EQ(owned->parsed, QVariant("ABC"));
    // Exactly one reading: neither skipped in favour of a registered operation nor repeated.
    EXPECT_EQ(*operation->reads, 1);
    EXPECT_EQ(*operation->mainThreadReads, 0);
}

TEST_F(HttpClientTest, DownloadStoresTheFileOnlyWhenComplete)
{
    const QByteArray voice = everyByte(200);
    server.on("GET", "/files/a.spx", StandInReply::text(voice, "audio/spx"));
    server.on("GET", "/files/missing.spx", StandInReply::text("not here", "text/html", 404));
    // The test makes no folder for it, so the client has to see to the path itself.
    const QString target = homePath() + "/Documents/download/user/a.spx";

    auto outcome = std::make_shared<Outcome>();
    qint64 lastReceived = 0;
    plat::HttpRequestOptions options;
    options.downloadProgress = [&](qint64 received, qint64) { lastReceived = received; };
    client->download("files/a.spx", target, onSuccess(outcome), onFailure(outcome), options);
    ASSERT_TRUE(waitForOutcome(outcome));
    ASSERT_EQ(outcome->successes, 1);
    // A download's parsed value is the path of the stored file, not its contents.
    EXPECT_EQ(outcome->parsed.toString(), target);
    // The last report covers all 51,200 bytes, so progress does not stop short of the end.
    EXPECT_EQ(lastReceived, voice.size());
    QFile stored(target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), voice);
    // Closed so that the same object can be opened again below, to read the file from its start.
    stored.close();

    auto missing = std::make_shared<Outcome>();
    // Aims at the file just stored. A 404 has a body too, and writing it straight to the target
    // would destroy the good copy.
    client->download("files/missing.spx", target, onSuccess(missing), onFailure(missing));
    ASSERT_TRUE(waitForOutcome(missing));
    EXPECT_EQ(missing->failures, 1);
    EXPECT_EQ(missing->error.code, HttpError::BadServerResponse);
    EXPECT_EQ(missing->error.userInfo.value(HttpError::StatusCodeKey).toInt(), 404);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), voice);
}

// A download that does not arrive whole on the disk (a full disk, a reply cut
// short of its announced length) fails and leaves neither a cut file nor a
// temporary one; a target whose name would land elsewhere is refused.
TEST_F(HttpClientTest, ADownloadThatIsNotWholeLeavesNothingBehind)
{
    const QByteArray voice = everyByte(40); // 10,240 bytes
    server.on("GET", "/files/a.spx", StandInReply::text(voice, "audio/spx"));
    // Announces 10,000 bytes and sends 8192 before it closes, so only the length tells that
    // something is missing.
    server.on("GET", "/files/cut.spx",
              StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: audio/spx\r\nContent-Length: 10000\r\n"
                                     "Connection: close\r\n\r\n"
                                     + voice.left(8192)));
    const QString folder = homePath() + "/tmp/clips";
    const auto download = [&](const QString& path, const QString& target) {
        auto outcome = std::make_shared<Outcome>();
        client->download(path, target, onSuccess(outcome), onFailure(outcome));
        // A non-fatal check, because the helper returns the Outcome and a fatal one cannot be used
        // where a value is returned.
        EXPECT_TRUE(waitForOutcome(outcome));
        return outcome;
    };
    {
        // The 8192 it is given are fewer than the voice's 10,240 bytes, so the write fails part of
        // the way. The inner block ends the shortage before the next download.
        testsupport::FullDisk full(8192);
        const auto outcome = download("files/a.spx", folder + "/a.spx");
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error.code, HttpError::CannotWriteToFile);
    }
    const auto cut = download("files/cut.spx", folder + "/cut.spx");
    EXPECT_EQ(cut->failures, 1);
    // The exact code is left open, but a connection that broke must not look as if the user had
    // cancelled.
    EXPECT_NE(cut->error.code, HttpError::Cancelled);
    // Covers both failures above. Hidden files are listed too, since a temporary one may have a
    // name that starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

    const int before = server.requestCount();
    // None of these names a file inside the folder: they end in the parent, the folder itself or
    // nothing at all.
    for (const QString& target : {folder + "/..", folder + "/.", folder + "/", QString()}) {
        SCOPED_TRACE(target.toStdString());
        const auto refused = download("files/a.spx", target);
        EXPECT_EQ(refused->failures, 1);
        EXPECT_EQ(refused->error.code, HttpError::CannotWriteToFile);
    }
    // The targets are turned down before anything is asked of the server, so no bytes are fetched
    // that could not be stored.
    EXPECT_EQ(server.requestCount(), before);

    // Whole, it is stored.
    const auto whole = download("files/a.spx", folder + "/a.spx");
    // Uses the name that failed on the full disk, so that failure must have left nothing that
    // stands in the way of a second try.
    EXPECT_EQ(whole->successes, 1);
    QFile stored(folder + "/a.spx");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), voice);
}

// A compressed reply without a length ends where the server closes the
// connection: one closed before its compressed stream ends (mid-stream, or
// before the gzip check sum, or in a later gzip member) fails and stores
// nothing, where it used to be stored as if whole; whole ones, raw deflate
// data (however much the first read holds) and several gzip members (an
// empty first one included) included, are stored decoded.
TEST_F(HttpClientTest, ACompressedDownloadClosedBeforeItsStreamEndsFails)
{
    const QByteArray voice = everyByte(40);
    const QByteArray gzip = testsupport::gzipOf(voice);
    const QByteArray zlib = testsupport::deflateOf(voice);
    // Servers send two forms under the name "deflate": wrapped as zlib data, or the bare stream.
    // The client has to recognise which one it got.
    const QByteArray rawDeflate = testsupport::rawDeflateOf(voice);
    const QByteArray secondHalf = testsupport::gzipOf(voice.mid(5000));
    // Two complete gzip streams one after the other, of 5000 and 5240 bytes, which together decode
    // to the voice.
    const QByteArray twoMembers = testsupport::gzipOf(voice.left(5000)) + secondHalf;
    const QByteArray large = testsupport::incompressible(108911);
    const auto closedAfter = [](const QByteArray& encoding, const QByteArray& body) {
        // Gives no length, so the close of the connection is the only end the transport sees, and
        // only the compressed stream itself can tell whether it was cut.
        return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: audio/spx\r\nContent-Encoding: " + encoding
                                      + "\r\nConnection: close\r\n\r\n" + body);
    };
    // The head first and the body a moment later in one piece: the first
    // read of the body is as large as the transport reads.
    const auto afterItsHead = [](const QByteArray& encoding, const QByteArray& body) {
        // Passes the whole body as one piece, so it is not spread over several small writes.
        return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: audio/spx\r\nContent-Encoding: " + encoding
                                        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n",
                                    body, body.size(), 50);
    };
    struct Case {
        const char* name;
        StandInReply reply;
        bool whole;
        QByteArray decoded = {}; // the voice when empty
    };
    // A gzip member ends in 8 bytes of check sum and length, so chopped(8) leaves all the data and
    // removes only the proof that it is whole. With the second member cut, the first still decodes
    // to 5000 good bytes, yet the download fails. An empty first member ends without any output
    // and must not be taken for the end of the file.
    const QList<Case> cases{
        {"gzip-whole", closedAfter("gzip", gzip), true},
        {"gzip-cut-mid-stream", closedAfter("gzip", gzip.left(gzip.size() / 2)), false},
        {"gzip-cut-before-its-check-sum", closedAfter("gzip", gzip.chopped(8)), false},
        {"gzip-two-members", closedAfter("gzip", twoMembers), true},
        {"gzip-empty-first-member", closedAfter("gzip", testsupport::gzipOf({}) + gzip), true},
        {"gzip-second-member-cut", closedAfter("gzip", twoMembers.chopped(secondHalf.size() / 2)), false},
        {"deflate-whole", closedAfter("deflate", zlib), true},
        {"deflate-cut-mid-stream", closedAfter("deflate", zlib.left(zlib.size() / 2)), false},
        {"raw-deflate-whole", closedAfter("deflate", rawDeflate), true},
        {"raw-deflate-cut-mid-stream", closedAfter("deflate", rawDeflate.left(rawDeflate.size() / 2)), false},
        {"raw-deflate-read-in-large-pieces", afterItsHead("deflate", testsupport::rawDeflateOf(large)), true, large},
    };
    const QString folder = homePath() + "/tmp/compressed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("files/%1.spx").arg(QLatin1String(c.name));
        server.on("GET", "/" + path, c.reply);
        // Each case has its own target, so a file left by one cannot make another look stored, or
        // look as if it had left something behind.
        const QString target = folder + "/" + QLatin1String(c.name) + ".spx";
        auto outcome = std::make_shared<Outcome>();
        client->download(path, target, onSuccess(outcome), onFailure(outcome));
        ASSERT_TRUE(waitForOutcome(outcome));
        if (c.whole) {
            ASSERT_EQ(outcome->successes, 1) << outcome->error.description.toStdString();
            QFile stored(target);
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            const QByteArray got = stored.readAll();
            const QByteArray& decoded = c.decoded.isEmpty() ? voice : c.decoded;
            EXPECT_EQ(got.size(), decoded.size());
            EXPECT_TRUE(got == decoded);
            continue;
        }
        EXPECT_EQ(outcome->successes, 0);
        ASSERT_EQ(outcome->failures, 1);
        // Reported as a lost connection even where all the data was decoded and only the check sum
        // was absent.
        EXPECT_EQ(outcome->error.code, HttpError::NetworkConnectionLost);
        EXPECT_FALSE(outcome->error.description.isEmpty());
        // The detail tells this failure from other lost connections, which share its code.
        EXPECT_TRUE(outcome->error.userInfo.value(HttpError::DetailKey).toString().contains("ended before its stream"));
        // The part that did decode must not be left under the target's name, where it would pass
        // for a finished file.
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(HttpClientTest, CallsFromAnotherThreadAreDeliveredOnTheMainThread)
{
    server.onCommand("getmaxid", StandInReply::json(R"({"result":1,"maxids":{"1001":"7"}})"));
    auto outcome = std::make_shared<Outcome>();
    // The thread only starts the request and then ends; it runs no event loop, so delivery cannot
    // depend on it.
    QThread* worker = QThread::create([&] {
        client->postForm(kTerminalPath, {{"commandtype", "getmaxid"}}, onSuccess(outcome), onFailure(outcome));
    });
    worker->start();
    // Waits for the thread to end, as it uses the test's locals by reference and a running QThread
    // must not be deleted. The main thread is blocked meanwhile, so the blocks run only in
    // waitForOutcome, after the thread is gone.
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    ASSERT_TRUE(waitForOutcome(outcome));
    EXPECT_EQ(outcome->successes, 1);
    EXPECT_TRUE(outcome->allOnMainThread);
    EXPECT_EQ(outcome->parsed.toMap().value("maxids").toMap().value("1001").toString(), "7");
}

// Needs neither server nor fixture: the client is only asked how it would build an address, and
// nothing is sent.
TEST(HttpClientAddressTest, PathsResolveAgainstTheBaseAddress)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // A base without its last slash gives the same address as one with it. A path with a leading
    // slash replaces the base's path, so "/oauth/token" drops "/api/", while "news.json" is added
    // below "/cms/client/". A full address is used as it is, even with an empty base, and an empty
    // path gives the base itself.
    const Case cases[]{
        {"http://host:8082/", "classSpace/module/terminal/terminal",
         "http://host:8082/classSpace/module/terminal/terminal"},
        {"http://host:8082", "classSpace/module/terminal/terminal",
         "http://host:8082/classSpace/module/terminal/terminal"},
        {"http://host:8082/", "", "http://host:8082/"},
        {"http://host/cms/client/", "news.json", "http://host/cms/client/news.json"},
        {"http://host/api/", "/oauth/token", "http://host/oauth/token"},
        {"http://host/", "http://other:8080/ClientAPI/gettime", "http://other:8080/ClientAPI/gettime"},
        {"", "http://other/x", "http://other/x"},
    };
    for (const Case& c : cases) {
        HttpClient client{QUrl(QString::fromLatin1(c.base))};
        EXPECT_EQ(client.urlForPath(QString::fromLatin1(c.path)).toString(), QString::fromLatin1(c.expected))
            << c.base << " + " << c.path;
    }
}
