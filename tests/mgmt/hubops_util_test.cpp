// The hub operations' text helpers: slot communities, FP bank names,
// addresses and TimeTicks, and the operator texts of the hub's own codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "mgmt/chg_ctrs.h"
#include "mgmt/mgmt_codes.h"
#include "mgmt/util.h"

namespace {

TEST(SlotCommunity, FirstTwentyNineCharactersDashSlot) {
    struct Case {
        const char* hub;
        unsigned char slot;
        const char* want;
    } cases[] = {
        {"xyz", 3, "xyz-3"},
        {"public", 8, "public-8"},
        {"", 1, "-1"},
        // 30 characters: the 30th is dropped to leave room for "-5".
        {"abcdefghijklmnopqrstuvwxyz0123", 5, "abcdefghijklmnopqrstuvwxyz012-5"},
        {"abcdefghijklmnopqrstuvwxyz012345", 7, "abcdefghijklmnopqrstuvwxyz012-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hub);
        char out[33];
        // Filling the buffer with 'Z' makes a missing terminator show up as a wrong string.
        std::memset(out, 'Z', sizeof out);
        make_slot_comm_str(c.hub, out, c.slot);
        EXPECT_STREQ(out, c.want);
    }
}

TEST(FpBankName, ShortNameLeavesItsRoomToTheOther) {
    const std::string s10(10, 'a'), s50(50, 'b'), s30(30, 'c'), s40(40, 'd'), s64(64, 'e'), s5(5, 'f');
    struct Case {
        std::string n1, n2, want;
    } cases[] = {
        {s10, s50, s10 + " / " + std::string(50, 'b')},          // 30 + the first's surplus of 20
        {s50, s10, std::string(50, 'b') + " / " + s10},          // the mirror case
        {s40, s64, std::string(30, 'd') + " / " + std::string(30, 'e')},  // neither short: both at 30
        {s30, s30, s30 + " / " + s30},                            // exactly 30 has no surplus
        {s5, s10, s5 + " / " + s10},                              // both short: both whole
        {s64, s5, std::string(55, 'e') + " / " + s5},             // 30 + 25
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n1 + "|" + c.n2);
        char out[64];
        build_FP_bank_name(c.n1.c_str(), c.n2.c_str(), out);
        EXPECT_EQ(std::string(out), c.want);
        // 63 characters is the most a 64-byte buffer can hold with its terminator.
        EXPECT_LE(std::strlen(out), 63u);
    }
}

TEST(IpAddr, HubAddressAsNumberAndBack) {
    struct Case {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"127.0.0.1", 0x7F000001u}, {"255.255.255.255", 0xFFFFFFFFu}, {"10.1.2.3", 0x0A010203u},
        {"256.0.0.1", 0},           {"1.2.3", 0},                     {"1.2.3.4.5", 0},
        {"1.2.3.x", 0},             {"", 0},                          {"0001.2.3.4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a zeroed session that has only the hub's address text set.
        Session_Data s{};
        std::snprintf(s.agent.ip_addr, sizeof s.agent.ip_addr, "%s", c.text);
        EXPECT_EQ(current_ip_addr(&s), c.want);
    }
    char buf[IP_ADDR_TEXT_SIZE];
    // print_ip_addr returns the buffer it was given, filled with the dotted form.
    EXPECT_STREQ(print_ip_addr(0xFFFFFFFFu, buf), "255.255.255.255");
    EXPECT_STREQ(print_ip_addr(0x7F000002u, buf), "127.0.0.2");
}

// Two threads formatting at once each get their own text: the address of a
// QXswitch found by one retrieval never shows up in another's.
TEST(IpAddr, PrintIntoCallersBufferOnTwoThreads) {
    // Each thread formats into its own stack buffer, 20000 times, and fails if any result differs
    // from its own address.
    auto body = [](uint32_t addr, const char* want, bool* ok) {
        char buf[IP_ADDR_TEXT_SIZE];
        *ok = true;
        for (int i = 0; i < 20000; ++i)
            if (std::strcmp(print_ip_addr(addr, buf), want) != 0) *ok = false;
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(body, 0x7F000002u, "127.0.0.2", &ok1);
    std::thread t2(body, 0x7F000003u, "127.0.0.3", &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST(TimeTix, DaysHoursMinutesSecondsHundredths) {
    struct Case {
        uint32_t ticks;
        const char* want;
    } cases[] = {
        {0, "0000 00:00:00.00"},
        {8640123, "0001 00:00:01.23"},
        {360000 + 6000 + 100 + 7, "0000 01:01:01.07"},
        {0xFFFFFFFFu, "0497 02:27:52.95"},
    };
    for (const auto& c : cases) {
        char out[TIME_TIX_TEXT_SIZE];
        print_time_tix(out, c.ticks);
        EXPECT_STREQ(out, c.want);
    }
}

TEST(MgmtCodes, OwnCodesHaveTextsOthersNone) {
    // Codes 170 to 175 each have a text longer than 20 characters.
    for (uint32_t code : {170u, 171u, 172u, 173u, 174u, 175u}) {
        ASSERT_NE(mgmt_code_text(code), nullptr) << code;
        EXPECT_GT(std::strlen(mgmt_code_text(code)), 20u);
    }
    // The neighbours 169 and 176, and the exit codes the other tests expect, have no text.
    for (uint32_t code : {0u, 1u, 2u, 11u, 12u, 13u, 17u, 101u, 120u, 160u, 169u, 176u, 200u})
        EXPECT_EQ(mgmt_code_text(code), nullptr) << code;
}

}  // namespace
