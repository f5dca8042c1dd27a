// Text vxctl prints from what hubs, files and agents hold: escaped so that no
// name or value can drive the operator's terminal, and values in the forms
// snmpget prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/agent_text.h"
#include "cli/text_escape.h"
#include "cli/value_format.h"

namespace {

// Each input is checked against the exact text EscapeText must return. C0 controls, DEL, C1
// controls in either encoding, a cut UTF-8 sequence and a surrogate encoding are all expected to
// come out as \xNN per octet. Well-formed multi-byte UTF-8 and a lone backslash are expected to
// pass unchanged.
TEST(CliText, ControlCharactersAreEscaped) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Carla", "Carla"},
        {"\x1b[2J", "\\x1b[2J"},                              // clear the screen
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},           // retitle the window
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                   // C1 CSI, UTF-8 encoded
        {"\x9b" "31m", "\\x9b31m"},                           // C1 CSI, bare octet
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // text stays text
        {"\xc3", "\\xc3"},                                    // cut UTF-8
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                  // a surrogate
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        // The trace carries the expected text, so a failing case names itself.
        SCOPED_TRACE(c.out);
        EXPECT_EQ(EscapeText(c.in), c.out);
    }
}

// Builds an integer-like value as the reader leaves it: `word` holds the raw bits and `octets` how
// many octets the agent sent, so the formatter can sign-extend. For example, 255 in one octet (FF)
// must print -1, 255 in two octets (00 FF) must print 255, and 0xFF7F in two octets must print
// -129.
Value_Struct received_int(Value_Type type, uint32_t word, uint8_t octets) {
    Value_Struct v{};
    v.type = type;
    v.v.integer = word;
    v.int_octets = octets;
    return v;
}

// The value points into the vector's buffer rather than copying it. The vector must therefore
// outlive the value and must not grow, and the length is narrowed to 16 bits.
Value_Struct string_value(std::vector<uint8_t>& octets) {
    Value_Struct v{};
    v.type = OCTET_STRING;
    v.v.os.len = static_cast<uint16_t>(octets.size());
    v.v.os.p_str = octets.data();
    return v;
}

TEST(CliText, ValuesAsSnmpgetPrintsThem) {
    // The octet vectors are declared before the cases because string_value keeps pointers into
    // them.
    std::vector<uint8_t> text{'l', 'o'}, quote{'a', '"', 'b', '\\'}, binary{0xCE, 0x9E, 0x01}, empty,
        esc{'a', 0x1b, '[', '2', 'J'}, tabbed{'a', '\t', 'b'}, seventeen(17, 0xAB);
    Oid oid;
    oid_init(&oid);
    // Terms are stored from index 1: the pre-increment puts the first term in term[1].
    for (uint16_t t : {1, 3, 6, 1, 2, 1, 1, 3}) oid.term[++oid.num_terms] = t;
    Oid zero;
    oid_init(&zero);
    // A two-term OID of zeros, reused below with one and with two terms.
    zero.term[1] = zero.term[2] = 0;
    zero.num_terms = 2;
    struct Case {
        const char* what;
        Value_Struct value;
        const char* named;
        const char* numeric;
    } cases[] = {
        {"INTEGER FF", received_int(INTEGER, 255, 1), "INTEGER: -1", "INTEGER: -1"},
        {"INTEGER 00 FF", received_int(INTEGER, 255, 2), "INTEGER: 255", "INTEGER: 255"},
        {"INTEGER 80 00 00 00", received_int(INTEGER, 0x80000000, 4), "INTEGER: -2147483648", "INTEGER: -2147483648"},
        {"INTEGER FF 7F", received_int(INTEGER, 0xFF7F, 2), "INTEGER: -129", "INTEGER: -129"},
        {"Counter32 FF", received_int(COUNTER, 255, 1), "Counter32: 255", "Counter32: 255"},
        {"Gauge32", received_int(GUAGE, 4294967295u, 5), "Gauge32: 4294967295", "Gauge32: 4294967295"},
        {"Timeticks", received_int(TIME_TIX, 98, 1), "Timeticks: (98) 0:00:00.98", "Timeticks: (98) 0:00:00.98"},
        {"a day", received_int(TIME_TIX, 8640123, 3), "Timeticks: (8640123) 1 day, 0:00:01.23",
         "Timeticks: (8640123) 1 day, 0:00:01.23"},
        {"days", received_int(TIME_TIX, 123456789, 4), "Timeticks: (123456789) 14 days, 6:56:07.89",
         "Timeticks: (123456789) 14 days, 6:56:07.89"},
        {"IpAddress", received_int(IP_ADDRESS, 0x7F000001, 0), "IpAddress: 127.0.0.1", "IpAddress: 127.0.0.1"},
        {"text", string_value(text), "STRING: \"lo\"", "STRING: \"lo\""},
        {"quotes", string_value(quote), "STRING: \"a\\\"b\\\\\"", "STRING: \"a\\\"b\\\\\""},
        {"tab", string_value(tabbed), "STRING: \"a\\x09b\"", "STRING: \"a\\x09b\""},
        {"binary", string_value(binary), "Hex-STRING: CE 9E 01 ", "Hex-STRING: CE 9E 01 "},
        {"escape", string_value(esc), "Hex-STRING: 61 1B 5B 32 4A ", "Hex-STRING: 61 1B 5B 32 4A "},
        {"seventeen octets", string_value(seventeen),
         "Hex-STRING: AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB \nAB ",
         "Hex-STRING: AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB \nAB "},
        {"empty", string_value(empty), "\"\"", "\"\""},
        {"NULL", Value_Struct{}, "NULL", "NULL"},
    };
    // The last case's Value_Struct{} has a zeroed type, so it is made NULL_TYPE here. This depends
    // on the NULL case staying last in the array.
    cases[std::size(cases) - 1].value.type = NULL_TYPE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the named and the numeric form are expected to print these values identically. In
        // the Timeticks cases, 8640123 hundredths is 8640000 (one day) plus 123, which gives
        // 0:00:01.23.
        EXPECT_EQ(FormatValue(&c.value, false), c.named);
        EXPECT_EQ(FormatValue(&c.value, true), c.numeric);
    }
    Value_Struct id{};
    id.type = OBJECT_ID;
    id.v.p_oid = &oid;
    // Only an OID value differs between the forms: named looks the value up in the table, numeric
    // prints each term with a leading dot.
    EXPECT_EQ(FormatValue(&id, false), "OID: sysUpTime");
    EXPECT_EQ(FormatValue(&id, true), "OID: .1.3.6.1.2.1.1.3");
    // 0.0 is no object of the table ("icom" names only its own rows), and
    // the reader's one term 0 is the 0.0 an agent sent as the octet 00.
    for (uint8_t terms : {1, 2}) {
        zero.num_terms = terms;
        id.v.p_oid = &zero;
        EXPECT_EQ(FormatValue(&id, false), "OID: 0.0");
        EXPECT_EQ(FormatValue(&id, true), "OID: .0.0");
    }
}

// A name is the deepest table row that is a prefix of the OID, with the remaining terms appended
// dotted. An unknown column therefore falls back to its entry (ifEntry.99.7). With no matching
// row, every term prints numerically with no leading dot.
TEST(CliText, NamesByTheMostSpecificRow) {
    struct Case {
        std::vector<uint16_t> terms;
        const char* name;
    } cases[] = {
        {{1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 7}, "ifInOctets.7"},
        {{1, 3, 6, 1, 2, 1, 2, 2, 1, 99, 7}, "ifEntry.99.7"},
        {{1, 3, 6, 1, 2, 1, 1, 9, 1, 2, 1}, "system.9.1.2.1"},
        {{1, 3, 6, 1, 2, 1, 25, 1, 1, 0}, "mib-2.25.1.1.0"},
        {{1, 3, 6, 1, 4, 1, 8072, 3, 2, 10}, "1.3.6.1.4.1.8072.3.2.10"},
        {{1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 1, 1, 1, 4, 1, 1, 9, 2}, "zel.hub.chas.seg.9.2"},
        {{1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 1, 1, 1, 4, 1, 1, 2, 5}, "chasSegName.5"},
        {{1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 1, 1, 1, 4, 1}, "chasSegTable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Oid oid;
        oid_init(&oid);
        // The OID is filled from index 1, as in the values test.
        for (uint16_t t : c.terms) oid.term[++oid.num_terms] = t;
        EXPECT_EQ(FormatName(&oid, false), c.name);
    }
}

// Bit 0 is segment 1. Runs of three or more adjacent segments collapse to a range: 0x1E sets bits
// 1 to 4, giving 2-5. Two adjacent segments stay listed (0x06 gives 2,3), and an empty mask gives
// empty text.
TEST(CliText, SegmentMasks) {
    EXPECT_EQ(SegmentMaskText(0), "");
    EXPECT_EQ(SegmentMaskText(0x1E), "2-5");
    EXPECT_EQ(SegmentMaskText(0x0A), "2,4");
    EXPECT_EQ(SegmentMaskText(0x06), "2,3");
    EXPECT_EQ(SegmentMaskText(0x80000001), "1,32");
    EXPECT_EQ(SegmentMaskText(0xFFFFFFFF), "1-32");
}

}  // namespace
