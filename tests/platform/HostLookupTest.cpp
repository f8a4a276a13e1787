// A name's answer serves the callers that ask again soon: a client that
// retries every second starts no lookup thread each time. Only an answer
// that found addresses is kept, and only for a while.
#include "platform/net/HostLookup.h"
#include "tests/support/NamedAddresses.h"
#include "tests/support/SlowLookup.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/socket.h>

using plat::HostLookup;

namespace {

std::shared_ptr<HostLookup> lookUp(const std::string& name)
{
    std::shared_ptr<HostLookup> lookup = HostLookup::start(name, 2443, SOCK_STREAM);
    EXPECT_TRUE(lookup->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    return lookup;
}

} // namespace

TEST(HostLookupTest, AnAnswerWithAddressesServesItsNameForAWhile)
{
    namedaddresses::Scope name("kept.answer.test", {"192.0.2.1", "2001:db8::1"});
    EXPECT_EQ(lookUp("kept.answer.test")->addresses().size(), 2u);
    EXPECT_EQ(namedaddresses::lookups("kept.answer.test"), 1);

    HostLookup::advanceClockForTesting(HostLookup::kAnswerKept - std::chrono::seconds(1));
    const std::shared_ptr<HostLookup> again = HostLookup::start("kept.answer.test", 2443, SOCK_STREAM);
    EXPECT_TRUE(again->done()) << "asked again before its answer is old";
    EXPECT_EQ(again->addresses().size(), 2u);
    EXPECT_EQ(namedaddresses::lookups("kept.answer.test"), 1);
    // Another port or kind of socket is another question.
    EXPECT_EQ(HostLookup::start("kept.answer.test", 1883, SOCK_STREAM)
                  ->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)),
              true);
    EXPECT_EQ(namedaddresses::lookups("kept.answer.test"), 2);

    HostLookup::advanceClockForTesting(std::chrono::seconds(1));
    EXPECT_EQ(lookUp("kept.answer.test")->addresses().size(), 2u);
    EXPECT_EQ(namedaddresses::lookups("kept.answer.test"), 3) << "an old answer served again";
}

TEST(HostLookupTest, ANameThatFoundNothingIsAskedAgain)
{
    namedaddresses::Scope name("unknown.answer.test", {});
    EXPECT_TRUE(lookUp("unknown.answer.test")->addresses().empty());
    const int asked = namedaddresses::lookups("unknown.answer.test");
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(lookUp("unknown.answer.test")->addresses().empty());
    EXPECT_GT(namedaddresses::lookups("unknown.answer.test"), asked);
}

TEST(HostLookupTest, AChangeOfNetworkAsksEveryNameAgain)
{
    namedaddresses::Scope name("moved.answer.test", {"192.0.2.7"});
    EXPECT_EQ(lookUp("moved.answer.test")->addresses().size(), 1u);
    EXPECT_EQ(lookUp("moved.answer.test")->addresses().size(), 1u);
    EXPECT_EQ(namedaddresses::lookups("moved.answer.test"), 1);
    HostLookup::forgetAnswers();
    EXPECT_EQ(lookUp("moved.answer.test")->addresses().size(), 1u);
    EXPECT_EQ(namedaddresses::lookups("moved.answer.test"), 2) << "an answer of the old network served again";
}

// Where an answer came from is told as start() gives it, not read off
// done(): a lookup asked now may end before its caller looks at it, and a
// caller that took it for a kept answer would drop (forgetAnswer) the
// answer it just asked for, asking the name again at every attempt.
TEST(HostLookupTest, WhereAnAnswerComesFromIsToldByStartNotByWhetherItEnded)
{
    using Source = HostLookup::Source;
    Source source = Source::Asked;
    EXPECT_TRUE(HostLookup::start("127.0.0.1", 2443, SOCK_STREAM, &source)->done());
    EXPECT_EQ(source, Source::Given);
    EXPECT_TRUE(HostLookup::start("localhost", 2443, SOCK_STREAM, &source)->done());
    EXPECT_EQ(source, Source::Given);

    slowlookup::hold();
    const std::string name = "told.loopback.slow-lookup.test";
    const std::shared_ptr<HostLookup> first = HostLookup::start(name, 2443, SOCK_STREAM, &source);
    EXPECT_EQ(source, Source::Asked);
    // A second caller joins the lookup under way: asked too.
    Source joined = Source::Given;
    const std::shared_ptr<HostLookup> second = HostLookup::start(name, 2443, SOCK_STREAM, &joined);
    EXPECT_EQ(joined, Source::Asked);
    EXPECT_EQ(first, second);
    slowlookup::release();
    ASSERT_TRUE(first->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(first->addresses().size(), 1u);

    // Ended now: the next caller gets the kept answer, and says so.
    const std::shared_ptr<HostLookup> kept = HostLookup::start(name, 2443, SOCK_STREAM, &source);
    EXPECT_TRUE(kept->done());
    EXPECT_EQ(source, Source::Kept);
    HostLookup::forgetAnswer(name, 2443, SOCK_STREAM);
    const std::shared_ptr<HostLookup> again = HostLookup::start(name, 2443, SOCK_STREAM, &source);
    EXPECT_EQ(source, Source::Asked);
    ASSERT_TRUE(again->waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    slowlookup::hold();
}
