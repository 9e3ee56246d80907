// The region-to-relay list: command-line form, file form, and the mistakes each reports.
#include <gtest/gtest.h>

#include "platform/net/udp/RelayAddresses.h"

namespace sk {
namespace {

// No region is ever set on this list, so two unrelated names must both reach the built-in
// fallback.
TEST(RelayAddresses, EveryRegionGoesToALocalRelayByDefault) {
    RelayAddresses a;
    EXPECT_EQ(a.forRegion("eu").text(), "127.0.0.1:7777");
    EXPECT_EQ(a.forRegion("jp").text(), "127.0.0.1:7777");
}

TEST(RelayAddresses, ListAndFileFormsMapRegionsAndTheFallback) {
    // The blank before "eu" must be trimmed, and "*" replaces the built-in fallback, so the
    // unlisted "asia" gets backup:7002.
    auto list = RelayAddresses::parseList("us=relay-us.example:7000, eu=10.0.0.2:7001,*=backup:7002");
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(list->forRegion("us").text(), "relay-us.example:7000");
    EXPECT_EQ(list->forRegion("eu").text(), "10.0.0.2:7001");
    EXPECT_EQ(list->forRegion("asia").text(), "backup:7002");

    auto file =
        RelayAddresses::parseFile("# relays\nus relay-us:7000\n\n  eu = 10.0.0.2:7001  # Frankfurt\n7778x");
    ASSERT_FALSE(file.ok());
    EXPECT_NE(file.error().find("line 5"), std::string::npos) << file.error();
    // Without the bad line, both "us host:port" and "eu = host:port" are accepted and the trailing
    // comment is cut off. No "*" entry is given, so "au" keeps the default.
    file = RelayAddresses::parseFile("# relays\nus relay-us:7000\n\n  eu = 10.0.0.2:7001  # Frankfurt\n");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->forRegion("us").text(), "relay-us:7000");
    EXPECT_EQ(file->forRegion("eu").text(), "10.0.0.2:7001");
    EXPECT_EQ(file->forRegion("au").text(), "127.0.0.1:7777");
}

TEST(RelayAddresses, BadEntriesAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each entry is paired with a fragment of its expected error. Ports 0 and 70000 lie outside 1
    // to 65535, and "77x" has a trailing letter; the region names fail for being empty or 23
    // characters long.
    const Case cases[] = {
        {"us", "should read region=host:port"}, {"us=host", "needs a port"},
        {"us=host:0", "needs a port"},          {"us=host:70000", "needs a port"},
        {"us=host:77x", "needs a port"},        {"us=:7777", "no host"},
        {"=host:7777", "region name"},          {"averyveryverylongregion=host:7777", "region name"},
    };
    for (auto& c : cases) {
        auto r = RelayAddresses::parseList(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.text << ": " << r.error();
    }
    // A bare port takes the loopback host.
    EXPECT_EQ(RelayAddresses::parseEndpoint("7000")->text(), "127.0.0.1:7000");
    EXPECT_FALSE(RelayAddresses::load("/nonexistent/relays.txt").ok());
}

}  // namespace
}  // namespace sk
