// The hex dump of a datagram, as it appears in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mgmt/snmp/codec_fixture.h"
#include "mgmt/snmp/dg.h"

namespace {

using namespace codec_test;

// Each case expects a header line at level 1, "<label>, curr_len=N", then one level-2 row per 16
// octets. A row holds the hex padded to 47 columns inside brackets and, beside it, each octet as
// itself or as '.' when it is not printable: 0x20 and 0x21 show, while 0x7F, 0x80, 0xFF and 0x0A
// do not. With no octets, the header alone carries "<<datagram is empty>> ", and its trailing
// blank is kept.
TEST(DatagramDump, Formats) {
    struct Case {
        const char* what;
        Bytes octets;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty", {}, {"1 tx (tx_len=0), curr_len=0 - <<datagram is empty>> "}},
        {"one octet",
         hex("30"),
         {"1 tx (tx_len=0), curr_len=1",
          "2 [30                                             ]  [0               ]"}},
        {"sixteen octets, printable and not",
         hex("30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 7E"),
         {"1 tx (tx_len=0), curr_len=16",
          "2 [30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 7E]  [0&.....public..~]"}},
        {"seventeen octets",
         hex("20 21 7F 80 FF 41 42 43 44 45 46 47 48 49 4A 4B 0A"),
         {"1 tx (tx_len=0), curr_len=17",
          "2 [20 21 7F 80 FF 41 42 43 44 45 46 47 48 49 4A 4B]  [ !...ABCDEFGHIJK]",
          "2 [0A                                             ]  [.               ]"}},
    };
    CodecLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dg = received(c.octets);
        // The level is raised only around the dump and reset after it, so every case starts from
        // the same level.
        log.log().IncLogLevel();
        // Drops anything already written, so that the comparison sees only dg_print's lines.
        log.take();
        dg_print(dg.get(), "tx (tx_len=0)");
        EXPECT_EQ(log.take(), c.lines);
        log.log().ResetLogLevel();
    }
}

// With a discard level of 1, the dump is expected to write nothing at all, not even its header
// line.
TEST(DatagramDump, NothingWhileDiscarding) {
    CodecLog log(/*discard_level=*/1);
    auto dg = received(hex("30 00"));
    log.log().IncLogLevel();
    dg_print(dg.get(), "rx (rx_len=2)");
    log.log().ResetLogLevel();
    EXPECT_TRUE(log.take().empty());
}

}  // namespace
