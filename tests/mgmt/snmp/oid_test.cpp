/*
 * Tests the Oid type. They cover parsing dotted text and printing it back, oid_init filling every
 * term, prefix and instance comparisons, bounded printing that reports the full length, oid_parse
 * refusing bad text without exiting, a capacity of 40 terms, and misuse that ends the process.
 * parsed, of_terms and dotted build and show identifiers. literal turns an expected log line into
 * a regular expression, because each misuse must also write its line to stderr for EXPECT_EXIT to
 * match.
 */
#include "mgmt/snmp/oid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "mgmt/snmp/codec_fixture.h"

namespace {

using codec_test::CodecLog;

std::string dotted(const Oid& oid) {
    char out[OID_PRINT_SIZE];
    oid_print_s(&oid, out);
    return out;
}

Oid parsed(const char* text) {
    Oid oid;
    oid_init_from_string(&oid, text);
    return oid;
}

// Builds an identifier from `count` copies of `term` with oid_append_term. A count above 40 ends
// the process, as the death test shows.
Oid of_terms(int count, uint16_t term) {
    Oid oid;
    oid_init(&oid);
    for (int i = 0; i < count; ++i)
        oid_append_term(&oid, term);
    return oid;
}

TEST(OidText, ParsesAndPrintsBack) {
    struct Case {
        const char* text;
        int terms;
        const char* printed;
    } cases[] = {
        {"1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.1", 17, "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.1"},
        {"0.", 1, "0"},
        {"1.3.6.1.", 4, "1.3.6.1"},  // name table prefix rows end with "."
        {"1.3.65535", 3, "1.3.65535"},
        {"", 0, "251"},  // an empty identifier shows its fill value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Oid oid = parsed(c.text);
        EXPECT_EQ(oid_num_terms(&oid), c.terms);
        EXPECT_EQ(dotted(oid), c.printed);
    }
    Oid column = parsed("1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.1");
    // The column text ends in ".1", and its instance is 1.
    EXPECT_EQ(oid_inst(&column), 1);
}

TEST(OidText, InitFillsEveryTerm) {
    Oid oid;
    // Zeroing first proves that oid_init itself writes the fill value into every term.
    std::memset(&oid, 0, sizeof oid);
    oid_init(&oid);
    for (uint16_t t : oid.term)
        EXPECT_EQ(t, OID_FILL_TERM);
}

TEST(OidCompare, CommonTermsAndInstances) {
    struct Case {
        const char* a;
        const char* b;
        int common;
        bool same;
        bool same_except_inst;
    } cases[] = {
        {"1.3.6.1.2", "1.3.6.1", 0, false, true},
        {"1.3.6.1.2", "1.3.6.1.3", 1, false, true},
        {"1.3.7.1", "1.3.6.1", 2, false, false},
        {"1.3.6.1", "1.3.6.1", 0, true, true},
        {"1.3.6.1.2.1.2.2.1.10.5", "1.3.6.1.2.1.2.2.1.10", 0, false, true},
        {"1.3.6.1.2.1.2.2.1.10.5", "1.3.6.1.2.1.2.2.1.10.6", 1, false, true},
        {"1.3.6.1.2.1.2.2.1.10.5", "1.3.6.1.2.1.2.2.1.11.5", 2, false, false},
        {"1.3.6.1.2.1.2.2.1.10.5.1", "1.3.6.1.2.1.2.2.1.10", 0, false, false},
        {"1.3.6.1.2.1.2.2.1.10.5", "1.3.6.1.2.1.2.2.1.11", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Oid a = parsed(c.a);
        Oid b = parsed(c.b);
        // The cases show 0 when the identifiers are equal or one is a prefix of the other.
        // Otherwise the count is 1 when they first differ at the last term of the shorter one, and
        // 2 one term earlier. For example, 10.5 vs 11.5 gives 2, and 10.5 vs 11 gives 1.
        EXPECT_EQ(oid_common_terms_match(&a, &b), c.common);
        EXPECT_EQ(oid_common_terms_match(&b, &a), c.common);
        EXPECT_EQ(oid_same(&a, &b) != 0, c.same);
        // The cases show "same except instance" when the identifiers differ only in the last term,
        // or when one is the other plus one term. Two extra terms, as in 10.5.1 vs 10, do not
        // qualify. Both argument orders are checked.
        EXPECT_EQ(oid_same_except_inst(&a, &b) != 0, c.same_except_inst);
        EXPECT_EQ(oid_same_except_inst(&b, &a) != 0, c.same_except_inst);
    }
}

TEST(OidPrint, BoundedFormNeverOverflows) {
    Oid longest = of_terms(40, 65535);  // 40 x "65535" and 39 dots
    char out[OID_PRINT_SIZE + 8];
    std::memset(out, 'X', sizeof out);
    // The full length is 40 × 5 digits + 39 dots = 239, returned whatever the buffer size. The
    // text is cut to OID_MAX_PRINT_CHARS and nothing is written at out[OID_PRINT_SIZE].
    EXPECT_EQ(oid_print_n(&longest, out, OID_PRINT_SIZE), 239u);
    EXPECT_EQ(std::strlen(out), OID_MAX_PRINT_CHARS);
    EXPECT_EQ(out[OID_PRINT_SIZE], 'X');
    EXPECT_EQ(std::string(out, 12), "65535.65535.");

    char tiny[4];
    EXPECT_EQ(oid_print_n(&longest, tiny, sizeof tiny), 239u);
    EXPECT_STREQ(tiny, "655");
    // A null buffer of size 0 only measures the length.
    EXPECT_EQ(oid_print_n(&longest, nullptr, 0), 239u);
}

TEST(OidParse, OutsideTextIsRefusedNotFatal) {
    Oid oid;
    EXPECT_TRUE(oid_parse(&oid, "1.3.6.1.2.1.1.3.0"));
    EXPECT_EQ(oid_num_terms(&oid), 9);
    // Refused inputs include an empty term, a letter, a sign, a leading space, and terms above 16
    // bits, whether just over or far over.
    for (const char* bad : {"1..3", "1.3.x", "-1.3", " 1.3", "1.3.65536", "1.3.99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(oid_parse(&oid, bad));
    }
    std::string forty_one;
    for (int i = 0; i < 41; ++i)
        forty_one += i ? ".1" : "1";
    // 41 terms is one more than fits. A 121-character single term is refused too.
    EXPECT_FALSE(oid_parse(&oid, forty_one.c_str()));
    EXPECT_FALSE(oid_parse(&oid, std::string(121, '1').c_str()));
    EXPECT_FALSE(oid_parse(&oid, nullptr));
}

TEST(OidAppend, FortyTermsFit) {
    Oid oid = of_terms(40, 7);
    EXPECT_EQ(oid_num_terms(&oid), 40);
    EXPECT_EQ(oid_get_term(&oid, 40), 7);
}

// The text as a regular expression that matches only itself.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Every regex metacharacter is escaped, so a "." in a log line matches only a dot on
        // stderr.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Misuse by our own code ends the process after one line in the log, and
// the same line on stderr: the log may be a file nobody reads.
TEST(OidDeathTest, MisuseEndsTheProcessWithItsLine) {
    // The "fast" style forks without re-running the test binary.
    GTEST_FLAG_SET(death_test_style, "fast");
    CodecLog log;
    struct Case {
        const char* line;
        void (*misuse)();
    } cases[] = {
        {"0 ERROR: OID: oid_append_term: too many terms.",
         [] { Oid o = of_terms(40, 1); oid_append_term(&o, 1); }},
        {"0 ERROR: OID: oid_get_term: bad term_num, 0.",
         [] { Oid o = of_terms(3, 1); oid_get_term(&o, 0); }},
        {"0 ERROR: OID: oid_get_term: bad term_num, 4.",
         [] { Oid o = of_terms(3, 1); oid_get_term(&o, 4); }},
        {"0 ERROR: OID: oid_inst: num_terms==0.",
         [] { Oid o; oid_init(&o); oid_inst(&o); }},
        {"0 ERROR: OID: oid_init_from_string: term>16bits.",
         [] { Oid o; oid_init_from_string(&o, "1.3.65536"); }},
        {"0 ERROR: OID: oid_print_s: overflow result str.",
         [] { Oid o = of_terms(40, 65535); char out[OID_PRINT_SIZE]; oid_print_s(&o, out); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.log().IncLogLevel();  // the line must come out at level 0 anyway
        // c.line + 2 skips the leading "0 " level field, which the log line carries but the stderr
        // line does not.
        EXPECT_EXIT(c.misuse(), ::testing::ExitedWithCode(1), literal(std::string(c.line + 2) + "\n"));
        // The level is reset so each case starts from the same log level.
        log.log().ResetLogLevel();
        auto lines = log.take();
        ASSERT_FALSE(lines.empty());
        // The last logged line must match exactly. For oid_print_s this holds because 239
        // characters do not fit OID_PRINT_SIZE, as the bounded test shows.
        EXPECT_EQ(lines.back(), c.line);
    }
}

}  // namespace
