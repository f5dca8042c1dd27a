// Byte-level cases of the codec: what each writer puts on the wire, what each
// reader makes of given octets, and the reference messages of an independent
// encoder.
#include "mgmt/snmp/dg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mgmt/snmp/codec_fixture.h"
#include "mgmt/snmp/name.h"

namespace {

using namespace codec_test;

// Parses dotted text into a returned Oid, so a name can be built inline in an expression.
Oid oid_of(const char* text) {
    Oid oid;
    oid_init_from_string(&oid, text);
    return oid;
}

// The wire octets of whatever `write` puts backwards into a fresh datagram.
template <class F>
std::string wire(F&& write) {
    // Writers fill the buffer backwards, so the datagram is reversed before printing; the returned
    // text is then in wire order.
    Datagram dg;
    dg_erase(&dg);
    // Whatever the writer returns is expected to be the number of octets it added to the empty
    // buffer.
    uint16_t n = write(&dg);
    EXPECT_EQ(n, dg_curr_len(&dg));
    dg_reverse(&dg);
    return to_hex(dg.datagram, dg.curr_len);
}

// A request under construction: bindings added at the head, as the request
// builder adds them, so the wire shows them in the order added.
struct Request {
    Snmp_Msg_Struct msg{};
    // A deque keeps earlier elements in place on emplace_back, so the p_next_nv_pair pointers into
    // it stay valid as bindings are added.
    std::deque<NV_Pair_Struct> pairs;
    std::deque<Oid> oids;

    // The community text is not copied: p_str points at the caller's string, so that string must
    // outlive the request.
    Request(Message_Type type, uint32_t request_id, const char* community) {
        msg.version = 0;
        msg.community.len = static_cast<uint16_t>(std::strlen(community));
        msg.community.p_str = reinterpret_cast<uint8_t*>(const_cast<char*>(community));
        msg.pdu.message_type = type;
        msg.pdu.request_id = request_id;
        msg.pdu.error_status = NO_ERR;
    }
    // Prepends the binding to the PDU's list with a NULL value and returns the value so the caller
    // can assign a type and contents in place.
    Value_Struct& add(const char* name) {
        NV_Pair_Struct& nv = pairs.emplace_back();
        nv.oid = oid_of(name);
        nv.value.type = NULL_TYPE;
        nv.p_next_nv_pair = msg.pdu.p_nv_pair;
        msg.pdu.p_nv_pair = &nv;
        return nv.value;
    }
    // Unlike `wire`, there is no dg_reverse here: after wr_datagram the buffer already reads in
    // wire order, as the expected hex strings show.
    std::string encode() {
        Datagram dg;
        dg_erase(&dg);
        uint16_t n = wr_datagram(&dg, &msg);
        EXPECT_EQ(n, dg_curr_len(&dg));
        return to_hex(dg.datagram, dg.curr_len);
    }
};

// The exit code of f and the line written before exit_snmp's own.
struct Ending {
    uint32_t code;
    std::string line;
};

// Returns {0, ""} when f finishes normally. Otherwise exit_snmp's own line comes last, so the line
// just before it is the one that names the cause.
template <class F>
Ending ending_of(CodecLog& log, F&& f) {
    log.take();
    uint32_t code = exit_code_of(f);
    auto lines = log.take();
    if (code == 0)
        return {0, ""};
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2)
        return {code, ""};
    EXPECT_EQ(lines.back(), "0 exit_snmp() with code " + std::to_string(code));
    return {code, lines[lines.size() - 2]};
}

// 0x26 = 38 content octets plus the two-octet header makes 40. The PDU (A0 19) holds 25 octets and
// the binding list (30 0E) holds 14.
TEST(CodecWrite, GetRequestForSysUpTimeIsFortyOctets) {
    Request req(GET, 7, "public");
    req.add("1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(req.encode(),
              "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 07 02 01 00 02 01 00 "
              "30 0E 30 0C 06 08 2B 06 01 02 01 01 03 00 05 00");
}

// The expected octets come from files written by another encoder. The second request carries six
// ifTable columns at instance 3, in the order they were added.
TEST(CodecWrite, RequestsMatchTheReferenceEncoder) {
    Request get(GET, 4660, "public");
    get.add("1.3.6.1.2.1.1.3.0");
    Bytes want = load_vector("get-request.hex");
    EXPECT_EQ(get.encode(), to_hex(want.data(), want.size()));

    Request next(GET_NEXT, 4661, "public");
    for (int column : {1, 3, 5, 8, 10, 16})
        next.add(("1.3.6.1.2.1.2.2.1." + std::to_string(column) + ".3").c_str());
    want = load_vector("getnext-request-6.hex");
    EXPECT_EQ(next.encode(), to_hex(want.data(), want.size()));
}

// The message is 0x5D + 2 = 95 octets. Request-id 300 becomes 02 02 01 2C, and the integer 200
// gets a leading 00 (02 02 00 C8) because C8 has its top bit set. Term 129 of the name becomes 81
// 01, and the value name's terms 36 and 15 become 24 and 0F.
TEST(CodecWrite, SetValuesOfEveryWritableType) {
    Request set(SET, 300, "private");
    set.add("1.3.6.1.2.1.1.4.0") = Value_Struct{OCTET_STRING, {}, 0};
    set.pairs.back().value.v.os = {2, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("Al"))};
    set.add("1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.2.129") = Value_Struct{INTEGER, {}, 0};
    set.pairs.back().value.v.integer = 200;
    Oid value_oid = oid_of("1.3.6.1.4.1.36.2.15.9.7.1");
    set.add("1.3.6.1.2.1.1.2.0") = Value_Struct{OBJECT_ID, {}, 0};
    set.pairs.back().value.v.p_oid = &value_oid;
    EXPECT_EQ(set.encode(),
              "30 5D 02 01 00 04 07 70 72 69 76 61 74 65 A3 4F 02 02 01 2C 02 01 00 02 01 00 "
              "30 43 "
              "30 0E 06 08 2B 06 01 02 01 01 04 00 04 02 41 6C "
              "30 18 06 12 2B 06 01 04 01 24 02 12 0B 01 01 01 05 03 01 02 81 01 02 02 00 C8 "
              "30 17 06 08 2B 06 01 02 01 01 02 00 06 0B 2B 06 01 04 01 24 02 0F 09 07 01");
}

// Up to 127 the length is one octet. From 128 to 255 it is 81 followed by one octet, and from 256
// it is 82 followed by two big-endian octets, e.g. 300 = 0x012C gives 82 01 2C.
TEST(CodecWrite, Lengths) {
    struct Case {
        uint16_t len;
        const char* octets;
    } cases[] = {
        {0, "00"}, {127, "7F"}, {128, "81 80"}, {200, "81 C8"}, {255, "81 FF"},
        {256, "82 01 00"}, {300, "82 01 2C"}, {1024, "82 04 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(wire([&](Datagram* dg) { return wr_length(dg, c.len); }), c.octets);
    }
}

// An unsigned value whose top octet has its high bit set gets a leading 00: 128 gives 00 80 and
// 0xFFFFFFFF takes five content octets. Each encoding is then read back, and dg_at_end checks that
// rd_integer consumed exactly those octets.
TEST(CodecWrite, IntegersNeverLookNegative) {
    struct Case {
        uint32_t value;
        const char* octets;
    } cases[] = {
        {0, "02 01 00"},
        {127, "02 01 7F"},
        {128, "02 02 00 80"},
        {200, "02 02 00 C8"},  // a chassis port index of 200
        {256, "02 02 01 00"},
        {32768, "02 03 00 80 00"},
        {10000000, "02 04 00 98 96 80"},
        {0x7FFFFFFF, "02 04 7F FF FF FF"},
        {0xFFFFFFFF, "02 05 00 FF FF FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(wire([&](Datagram* dg) { return wr_integer(dg, c.value); }), c.octets);
        Bytes octets = hex(c.octets);
        auto dg = received(octets);
        EXPECT_EQ(rd_integer(dg.get()), c.value);
        EXPECT_TRUE(dg_at_end(dg.get()));
    }
}

// An INTEGER value is the signed number its word holds, in the fewest octets
// of two's complement; Counter, Gauge and TimeTicks stay unsigned. Each reads
// back with the octet count that gives the sign back.
TEST(CodecWrite, ValuesSignedAndUnsigned) {
    struct Case {
        Value_Type type;
        uint32_t word;
        const char* octets;
    } cases[] = {
        {INTEGER, 0xFFFFFFFF, "02 01 FF"},  // -1, as a strict reader expects it
        {INTEGER, static_cast<uint32_t>(-128), "02 01 80"},
        {INTEGER, static_cast<uint32_t>(-129), "02 02 FF 7F"},
        {INTEGER, 0x80000000, "02 04 80 00 00 00"},
        {INTEGER, 0x7FFFFFFF, "02 04 7F FF FF FF"},
        {INTEGER, 127, "02 01 7F"},
        {INTEGER, 200, "02 02 00 C8"},
        {INTEGER, 0, "02 01 00"},
        {GUAGE, 0xFFFFFFFF, "42 05 00 FF FF FF FF"},
        {COUNTER, 128, "41 02 00 80"},
        {TIME_TIX, 256, "43 02 01 00"},
        {IP_ADDRESS, 0x7F000001, "40 04 7F 00 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octets);
        Value_Struct v{};
        v.type = c.type;
        v.v.integer = c.word;
        EXPECT_EQ(wire([&](Datagram* dg) { return wr_value(dg, &v); }), c.octets);
        Bytes octets = hex(c.octets);
        auto dg = received(octets);
        Value_Struct back{};
        rd_value(dg.get(), &back);
        EXPECT_EQ(back.type, c.type);
        // An IpAddress is expected to leave int_octets at 0. The other types record the content
        // length, which is octets[1] for these short forms.
        const unsigned n = c.type == IP_ADDRESS ? 0u : static_cast<unsigned>(octets[1]);
        EXPECT_EQ(back.int_octets, n);
        // Sign-extended from its octets, the word read is the word written.
        uint32_t word = back.v.integer;
        // The reader does not sign-extend, so it is done here from int_octets. For -129 the octets
        // are FF 7F, n = 2, and bit 15 is set, so 0xFF7F becomes 0xFFFFFF7F. The n < 4 guard keeps
        // the shift below 32.
        if (c.type == INTEGER && n < 4 && (word >> (8 * n - 1) & 1)) word |= ~0u << (8 * n);
        EXPECT_EQ(word, c.word);
    }
}

// The first two terms share one octet, 40*a + b, so 1.3 gives 2B and 0.0 gives 00. Later terms use
// base-128 groups with the high bit marking continuation: 200 = 1*128 + 72 gives 81 48, 65535
// gives 83 FF 7F, and 16384 gives 81 80 00.
TEST(CodecWrite, ObjectIdentifiers) {
    struct Case {
        const char* oid;
        const char* octets;
    } cases[] = {
        {"1.3.200", "06 03 2B 81 48"},
        {"1.3.65535", "06 04 2B 83 FF 7F"},
        {"1.3.128.0", "06 04 2B 81 00 00"},
        {"1.3", "06 01 2B"},
        {"0.0", "06 01 00"},
        {"0.0.1.10.3.1.1", "06 06 00 01 0A 03 01 01"},
        {"1.3.6.16384.1", "06 06 2B 06 81 80 00 01"},  // one long term among short ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oid);
        Oid oid = oid_of(c.oid);
        EXPECT_EQ(wire([&](Datagram* dg) { return wr_oid(dg, &oid); }), c.octets);
    }
}

// Near the end of the buffer a name is written octet by octet: the same
// octets while they fit.
TEST(CodecWrite, NameNearTheEndOfTheBuffer) {
    Oid oid = oid_of("1.3.6.1.2.1.1.3.0");
    Datagram dg;
    dg_erase(&dg);
    // The write starts 12 octets from the end. The 10-octet name fits and leaves 2 octets free.
    dg.pos = dg.curr_len = DG_MAX_OCTETS - 12;
    EXPECT_EQ(wr_oid(&dg, &oid), 10);
    EXPECT_EQ(dg.curr_len, DG_MAX_OCTETS - 2);
    // The octets lie in that window in reverse order; reversing just those 10 restores wire order
    // for the comparison.
    std::reverse(dg.datagram + DG_MAX_OCTETS - 12, dg.datagram + DG_MAX_OCTETS - 2);
    EXPECT_EQ(to_hex(dg.datagram + DG_MAX_OCTETS - 12, 10), "06 08 2B 06 01 02 01 01 03 00");
}

// A set of one text binding whose message is `total` octets long.
struct LongSet : Request {
    std::string text;
    explicit LongSet(size_t total) : Request(SET, 1, "private") {
        add("1.3.6.1.2.1.1.4.0") = Value_Struct{OCTET_STRING, {}, 0};
        // 51 octets around the text: the message's header, version and
        // community (16), the PDU's header, request-id, status and index
        // (13), the list's and the binding's headers (8), the name (10) and
        // the text's header (4).
        text.assign(total - 51, 'x');
        // The string value points into `text`, which the LongSet owns, so the request stays valid
        // for as long as the object lives.
        pairs.back().value.v.os = {static_cast<uint16_t>(text.size()), reinterpret_cast<uint8_t*>(text.data())};
    }
};

// The longest request fills the datagram to its last octet.
TEST(CodecWrite, ALongestRequestFillsTheDatagram) {
    LongSet set(DG_MAX_OCTETS);
    Datagram dg;
    dg_erase(&dg);
    ASSERT_EQ(wr_datagram(&dg, &set.msg), DG_MAX_OCTETS);
    EXPECT_EQ(dg_curr_len(&dg), DG_MAX_OCTETS);
    // 30 82 03 FC declares 0x3FC = 1020 content octets; with the four-octet header that is the
    // whole datagram.
    EXPECT_EQ(to_hex(dg.datagram, 12), "30 82 03 FC 02 01 00 04 07 70 72 69");
    // The text is the last element in wire order, so the final octets are its 'x' (0x78)
    // characters.
    EXPECT_EQ(to_hex(dg.datagram + DG_MAX_OCTETS - 3, 3), "78 78 78");
}

// wr_oid checks the second term before the first, so "2.4" fails on term 2 (code 139) rather than
// on term 1. A response PDU and a SEQUENCE value are refused by wr_pdu and wr_value.
TEST(CodecWrite, WhatCannotBeEncodedEndsTheOperation) {
    CodecLog log;
    Datagram dg;
    struct Case {
        const char* what;
        uint32_t code;
        const char* line;
        std::function<void()> write;
    } cases[] = {
        {"1.4.2", 139, "0 ERROR: SNMP: wr_oid: oid-term #2 not 3.",
         [&] { Oid o = oid_of("1.4.2"); wr_oid(&dg, &o); }},
        {"2.4: term 2 is tested first", 139, "0 ERROR: SNMP: wr_oid: oid-term #2 not 3.",
         [&] { Oid o = oid_of("2.4"); wr_oid(&dg, &o); }},
        {"2.3.1", 138, "0 ERROR: SNMP: wr_oid: oid-term #1 not 1.",
         [&] { Oid o = oid_of("2.3.1"); wr_oid(&dg, &o); }},
        {"a sequence", 143, "0 ERROR: SNMP: wr_value: bad value type.",
         [&] { Value_Struct v{}; v.type = SEQUENCE; wr_value(&dg, &v); }},
        {"a response PDU", 130, "0 ERROR: SNMP: wr_pdu: bad PDU type.",
         [&] {
             Request r(RESPONSE, 1, "public");
             r.add("1.3.6.1.2.1.1.3.0");
             wr_pdu(&dg, &r.msg.pdu);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty buffer, so no earlier write's octets affect the next.
        dg_erase(&dg);
        log.log().IncLogLevel();
        Ending e = ending_of(log, c.write);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.line, c.line);
    }
}

// Element readers on given octets: a value, or an exit code and its line.
TEST(CodecRead, ElementTable) {
    CodecLog log;
    enum Reader { LENGTH, INTEGER_, OCTETS, OCTETS_LEN, OID_ };
    struct Case {
        const char* what;
        Reader reader;
        const char* octets;
        size_t pad;           // octets after the element, for long lengths
        uint32_t value;       // expected result
        uint32_t code;        // or the exit
        const char* line;
    } cases[] = {
        {"short length", LENGTH, "05", 5, 5, 0, ""},
        {"81 C8", LENGTH, "81 C8", 200, 200, 0, ""},
        {"82 01 2C", LENGTH, "82 01 2C", 300, 300, 0, ""},
        {"80: no length octets", LENGTH, "80", 0, 0, 0, ""},
        {"83 ...", LENGTH, "83 00 01 00", 256, 0, 148, "0 ERROR: SNMP: rd_length: length > 2."},
        {"length past the end", LENGTH, "81 C8", 199, 0, 151,
         "0 ERROR: SNMP: rd_length: malformed response: length 200 past end (199 octets left)."},
        {"82 FF FF", LENGTH, "82 FF FF", 3, 0, 151,
         "0 ERROR: SNMP: rd_length: malformed response: length 65535 past end (3 octets left)."},
        {"length octets cut", LENGTH, "82 01", 0, 0, 150,
         "0 ERROR: SNMP: malformed response: ends at octet 2, before its lengths say."},
        {"00 FF FF FF FF", INTEGER_, "02 05 00 FF FF FF FF", 0, 4294967295u, 0, ""},
        {"leading zeros", INTEGER_, "02 07 00 00 00 12 34 56 78", 0, 0x12345678, 0, ""},
        {"no sign extension", INTEGER_, "02 01 FF", 0, 255, 0, ""},
        {"empty INTEGER", INTEGER_, "02 00", 0, 0, 0, ""},
        {"TimeTicks", INTEGER_, "43 02 01 00", 0, 256, 0, ""},
        {"Counter", INTEGER_, "41 05 00 B2 D0 5E 00", 0, 3000000000u, 0, ""},
        {"five significant", INTEGER_, "02 05 01 00 00 00 00", 0, 0, 145,
         "0 ERROR: SNMP: rd_integer: int bigger than 4bytes."},
        {"INTEGER tag", INTEGER_, "04 01 00", 0, 0, 144, "0 ERROR: SNMP: rd_integer: bad tag."},
        {"IpAddress is no integer", INTEGER_, "40 01 00", 0, 0, 144, "0 ERROR: SNMP: rd_integer: bad tag."},
        {"string length stays", OCTETS_LEN, "04 82 01 2C", 300, 300, 0, ""},
        {"string length tag", OCTETS_LEN, "02 01 00", 0, 0, 146, "0 ERROR: SNMP: rd_octet_str_len: bad tag."},
        {"string tag", OCTETS, "02 01 00", 0, 0, 147, "0 ERROR: SNMP: rd_octet_str: bad tag."},
        {"string past the end", OCTETS, "04 05 41 42", 0, 0, 151,
         "0 ERROR: SNMP: rd_length: malformed response: length 5 past end (2 octets left)."},
        {"term 83 FF 7F", OID_, "06 04 2B 83 FF 7F", 0, 65535, 0, ""},
        {"term 81 48", OID_, "06 03 2B 81 48", 0, 200, 0, ""},
        {"term 83 FF FF 7F", OID_, "06 05 2B 83 FF FF 7F", 0, 0, 137, "0 ERROR: SNMP: rd_oid: OID term overflow."},
        {"term of many groups", OID_, "06 08 2B FF FF FF FF FF FF 7F", 0, 0, 137,
         "0 ERROR: SNMP: rd_oid: OID term overflow."},
        {"leading 80 groups", OID_, "06 06 2B 80 80 80 80 07", 0, 7, 0, ""},
        {"first octet", OID_, "06 02 2C 01", 0, 0, 136, "0 ERROR: SNMP: rd_oid: 1st byte of OID not 43."},
        {"OID tag", OID_, "05 00", 0, 0, 135, "0 ERROR: SNMP: rd_oid: bad tag."},
        {"OID past the end", OID_, "06 09 2B 06 01", 0, 0, 151,
         "0 ERROR: SNMP: rd_length: malformed response: length 9 past end (3 octets left)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes octets = hex(c.octets);
        // The padding makes the datagram hold as many octets as the element's length claims, or
        // one fewer for the past-the-end cases.
        octets.resize(octets.size() + c.pad, 0x00);
        auto dg = received(octets);
        uint32_t got = 0;
        Ending e = ending_of(log, [&] {
            switch (c.reader) {
            case LENGTH: got = rd_length(dg.get()); break;
            case INTEGER_: got = rd_integer(dg.get()); break;
            case OCTETS: {
                // The output buffer is as large as a datagram, so any string that passes the
                // length check fits.
                std::vector<uint8_t> out(DG_MAX_OCTETS);
                got = rd_octet_str(dg.get(), out.data());
                break;
            }
            case OCTETS_LEN:
                got = rd_octet_str_len(dg.get());
                // rd_octet_str_len only peeks: the position is expected to still be at the tag
                // afterwards.
                EXPECT_EQ(dg_get_pos(dg.get()), 0);
                break;
            case OID_: {
                Oid oid;
                rd_oid(dg.get(), &oid);
                // For OID cases, `value` is compared with oid_inst's result, which these cases
                // expect to be the name's last term.
                got = oid_inst(&oid);
                break;
            }
            }
        });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.line, c.line);
        if (c.code == 0) {
            EXPECT_EQ(got, c.value);
        }
    }
}

// A name with no content gives zero terms. 06 02 00 05 expands its first octet to 0.0 and then
// adds 5, giving three terms. dg_at_end confirms that every content octet was consumed, including
// a dropped open group.
TEST(CodecRead, ObjectIdentifierShapes) {
    struct Case {
        const char* octets;
        int terms;
        const char* dotted;  // by the bounded printer, which never fails
    } cases[] = {
        {"06 00", 0, "251"},
        {"06 01 00", 1, "0"},  // 0.0 goes out as one 00 octet and comes back as 0
        {"06 01 2B", 2, "1.3"},
        {"06 02 00 05", 3, "0.0.5"},
        {"06 04 2B 06 01 81", 4, "1.3.6.1"},  // the open group at the end is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octets);
        auto dg = received(hex(c.octets));
        Oid oid;
        rd_oid(dg.get(), &oid);
        char out[OID_PRINT_SIZE];
        oid_print_n(&oid, out, sizeof out);
        EXPECT_EQ(oid.num_terms, c.terms);
        EXPECT_STREQ(out, c.dotted);
        EXPECT_TRUE(dg_at_end(dg.get()));
    }
}

TEST(CodecRead, FortyTermsAndNoMore) {
    CodecLog log;
    for (int terms : {40, 41}) {
        SCOPED_TRACE(terms);
        Bytes content{0x2B};
        // Content is 2B followed by terms-2 octets of 05: 2B yields two terms and each 05 one
        // more, so 39 octets make 40 terms.
        content.resize(static_cast<size_t>(terms - 1), 0x05);
        auto dg = received(tlv(0x06, content));
        Oid oid;
        Ending e = ending_of(log, [&] { rd_oid(dg.get(), &oid); });
        if (terms == 40) {
            EXPECT_EQ(e.code, 0u);
            EXPECT_EQ(oid.num_terms, 40);
        } else {
            EXPECT_EQ(e.code, 152u);
            EXPECT_EQ(e.line, "0 ERROR: SNMP: rd_oid: malformed response: name of more than 40 terms.");
        }
    }
}

TEST(CodecRead, Values) {
    CodecLog log;
    struct Case {
        const char* octets;
        Value_Type type;
        uint32_t number;
        const char* text;  // OCTET_STRING contents or the OID's dotted form
        uint32_t code;
        const char* line;
    } cases[] = {
        {"05 00", NULL_TYPE, 0, "", 0, ""},
        {"02 01 05", INTEGER, 5, "", 0, ""},
        {"42 04 00 98 96 80", GUAGE, 10000000, "", 0, ""},
        {"43 01 7B", TIME_TIX, 123, "", 0, ""},
        {"40 04 0A 01 02 03", IP_ADDRESS, 0x0A010203, "", 0, ""},
        {"04 03 41 42 43", OCTET_STRING, 3, "ABC", 0, ""},
        {"04 00", OCTET_STRING, 0, "", 0, ""},
        {"06 05 2B 06 01 02 01", OBJECT_ID, 6, "1.3.6.1.2.1", 0, ""},
        {"05 01 00", NULL_TYPE, 0, "", 141, "0 ERROR: SNMP: rd_value: NULL len not 0."},
        {"40 05 0A 01 02 03 04", IP_ADDRESS, 0, "", 140, "0 ERROR: SNMP: rd_value: IP_ADDR len not 4."},
        {"09 00", NULL_TYPE, 0, "", 142, "0 ERROR: SNMP: rd_value: unk tag 00000009 "},
        {"A2 00", NULL_TYPE, 0, "", 142, "0 ERROR: SNMP: rd_value: unk tag 000000a2 "},
        {"", NULL_TYPE, 0, "", 150, "0 ERROR: SNMP: malformed response: ends at octet 0, before its lengths say."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octets);
        auto dg = received(hex(c.octets));
        Value_Struct v;
        // Filling with 0xEE makes any field the reader failed to set show up as a mismatch.
        std::memset(&v, 0xEE, sizeof v);
        Ending e = ending_of(log, [&] { rd_value(dg.get(), &v); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.line, c.line);
        if (c.code != 0)
            continue;
        EXPECT_EQ(v.type, c.type);
        EXPECT_TRUE(dg_at_end(dg.get()));
        if (c.type == OCTET_STRING) {
            EXPECT_EQ(v.v.os.len, c.number);
            // String and OID values are separate thread_alloc blocks that the caller frees. The
            // string carries a terminating zero after its `len` octets.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(v.v.os.p_str)), c.text);
            EXPECT_EQ(v.v.os.p_str[v.v.os.len], 0);  // usable as text
            thread_free(v.v.os.p_str);
        } else if (c.type == OBJECT_ID) {
            EXPECT_EQ(v.v.p_oid->num_terms, c.number);
            char out[OID_PRINT_SIZE];
            oid_print_s(v.v.p_oid, out);
            EXPECT_STREQ(out, c.text);
            thread_free(v.v.p_oid);
        } else if (c.type != NULL_TYPE) {
            EXPECT_EQ(v.v.integer, c.number);
        }
    }
}

// Whole responses: the message, PDU, list and binding checks in order.
TEST(CodecRead, Responses) {
    CodecLog log;
    Bytes name = hex("06 08 2B 06 01 02 01 01 03 00");  // sysUpTime.0
    Bytes ticks = hex("43 02 01 00");
    Bytes good_binding = tlv(0x30, cat({name, ticks}));
    Bytes good_list = tlv(0x30, good_binding);
    // Builds a binding whose own length claims one octet fewer than its name and value actually
    // take.
    auto short_by_one = [&](const Bytes& value) {
        Bytes content = cat({name, value});
        return tlv(0x30, cat({Bytes{0x30, static_cast<uint8_t>(content.size() - 1)}, content}));
    };
    // Takes the vector by value, so the caller's copy is left unchanged.
    auto shorten = [](Bytes b, size_t at) {  // one less in the short length at `at`
        --b[at];
        return b;
    };
    // Offsets in `good`: 0 is the message tag, 1 its length, 13 the PDU tag and 14 its length.
    // Only the short lengths at 1 and 14 are shortened.
    Bytes good = response(good_list);
    Bytes list_short = shorten(good_list, 1);
    // Offsets in `good`: 0 message tag, 1 its length, 13 PDU tag, 14 its length.
    struct Case {
        const char* what;
        Bytes octets;
        uint32_t code;
        const char* line;
    } cases[] = {
        {"good", good, 0, ""},
        {"NULL value one octet past the binding's length", response(short_by_one(hex("05 00"))), 0, ""},
        {"INTEGER one octet past the binding's length", response(short_by_one(hex("02 01 01"))), 134,
         "0 ERROR: SNMP: rd_var_bind: octets left over."},
        {"stray octet after the bindings", cat({good, hex("00")}), 133, "0 ERROR: SNMP: rd_var_bind: bad tag."},
        {"trap PDU", response(good_list, 0xA4), 127, "0 ERROR: SNMP: rd_pdu: bad PDU type (4)."},
        {"get PDU", response(good_list, 0xA0), 127, "0 ERROR: SNMP: rd_pdu: bad PDU type (0)."},
        {"PDU tag of another class", response(good_list, 0x62), 125,
         "0 ERROR: SNMP: rd_pdu: hdr tag not contxt specific."},
        {"primitive PDU tag", response(good_list, 0x82), 126, "0 ERROR: SNMP: rd_pdu: hdr tag not constructed."},
        {"message tag", cat({hex("31"), Bytes(good.begin() + 1, good.end())}), 122,
         "0 ERROR: SNMP: rd_datagram: bad tag."},
        {"list tag", response(cat({hex("31"), Bytes(good_list.begin() + 1, good_list.end())})), 131,
         "0 ERROR: SNMP: rd_var_bind_list: bad tag."},
        {"list shorter than its bindings", response(list_short), 132,
         "0 ERROR: SNMP: rd_var_bind_list: octets left over."},
        {"PDU shorter than its parts", shorten(good, 14), 129, "0 ERROR: SNMP: rd_pdu: octets left over."},
        {"message shorter than its parts", shorten(good, 1), 124, "0 ERROR: SNMP: rd_datagram: octets left over."},
        {"message longer than the datagram", Bytes(good.begin(), good.end() - 1), 151,
         "0 ERROR: SNMP: rd_length: malformed response: length 40 past end (39 octets left)."},
        {"only a tag", hex("30"), 150, "0 ERROR: SNMP: malformed response: ends at octet 1, before its lengths say."},
        {"empty datagram", Bytes{}, 150, "0 ERROR: SNMP: malformed response: ends at octet 0, before its lengths say."},
        {"message length of three octets", hex("30 83 00 00 05 02 01 00"), 148, "0 ERROR: SNMP: rd_length: length > 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases expect a NULL one octet past its binding's length to be accepted, while an
        // INTEGER there ends with 134. A stray octet after the bindings is read as one more
        // binding and fails its tag check (133). PDU tag A4 reports type 4 and A0 type 0; 62 is of
        // another class (125) and 82 is primitive (126). Dropping the last octet leaves 39 of the
        // 40 declared, which gives 151.
        log.log().IncLogLevel();
        Decoded d;
        log.take();
        decode(c.octets, &d);
        auto lines = log.take();
        log.log().ResetLogLevel();
        EXPECT_EQ(d.code, c.code);
        if (c.code == 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // A failure writes its cause first and exit_snmp's own line last.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.line);
        EXPECT_EQ(lines.back(), "0 exit_snmp() with code " + std::to_string(c.code));
    }
}

// Every binding comes back once, in wire order, whether the reader guessed
// their number right (one block for all) or a NULL counted one octet short
// made it guess too few.
TEST(CodecRead, EveryBindingOnceInWireOrder) {
    auto binding = [](uint8_t inst, bool null_short_by_one) {
        Bytes content = hex("06 08 2B 06 01 02 01 01 03 00 05 00");
        // Octet 9 is the last octet of the name, so each binding is sysUpTime.N with N counting
        // from 1.
        content[9] = inst;
        Bytes b = tlv(0x30, content);
        if (null_short_by_one) --b[1];
        return b;
    };
    struct Case {
        const char* what;
        int count;
        int short_at;  // 0: none
    } cases[] = {
        {"one", 1, 0}, {"six", 6, 0}, {"short first", 4, 1}, {"short in the middle", 5, 3}, {"short last", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bindings;
        for (int i = 1; i <= c.count; ++i) {
            // Only the binding at position short_at, counting from 1, declares one octet fewer
            // than its contents; 0 matches none.
            Bytes b = binding(static_cast<uint8_t>(i), i == c.short_at);
            bindings.insert(bindings.end(), b.begin(), b.end());
        }
        Decoded d;
        decode(response(tlv(0x30, bindings)), &d);
        ASSERT_EQ(d.code, 0u);
        std::vector<int> insts;
        // Walking the list gives the instances in list order, which must be 1..count.
        for (const NV_Pair_Struct* p = d.msg.pdu.p_nv_pair; p != nullptr; p = p->p_next_nv_pair)
            insts.push_back(oid_inst(&p->oid));
        std::vector<int> want;
        for (int i = 1; i <= c.count; ++i) want.push_back(i);
        EXPECT_EQ(insts, want);
    }
}

TEST(CodecRead, GoodResponseFields) {
    Bytes list = tlv(0x30, cat({tlv(0x30, hex("06 08 2B 06 01 02 01 01 05 00 04 04 68 75 62 31")),
                                tlv(0x30, hex("06 08 2B 06 01 02 01 01 03 00 43 03 01 00 00")),
                                tlv(0x30, hex("06 08 2B 06 01 02 01 01 02 00 06 03 2B 06 01"))}));
    Decoded d;
    decode(response(list), &d);
    ASSERT_EQ(d.code, 0u);
    const Snmp_Msg_Struct& m = d.msg;
    EXPECT_EQ(m.version, 0u);
    EXPECT_EQ(m.community.len, 6);
    EXPECT_STREQ(reinterpret_cast<char*>(m.community.p_str), "public");
    EXPECT_EQ(m.pdu.message_type, RESPONSE);
    EXPECT_EQ(m.pdu.request_id, 7u);
    EXPECT_EQ(m.pdu.error_status, NO_ERR);
    EXPECT_EQ(m.pdu.error_index, 0u);
    const NV_Pair_Struct* p = m.pdu.p_nv_pair;
    ASSERT_NE(p, nullptr);
    char name[NAME_PRINT_SIZE];
    name_print_from_oid(&p->oid, name);
    EXPECT_STREQ(name, "sysName.0");
    EXPECT_EQ(p->value.type, OCTET_STRING);
    EXPECT_STREQ(reinterpret_cast<char*>(p->value.v.os.p_str), "hub1");
    p = p->p_next_nv_pair;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value.type, TIME_TIX);
    EXPECT_EQ(p->value.v.time_tix, 65536u);
    p = p->p_next_nv_pair;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value.type, OBJECT_ID);
    EXPECT_EQ(p->value.v.p_oid->num_terms, 4);
    EXPECT_EQ(p->p_next_nv_pair, nullptr);
}

TEST(CodecRead, ResponsesOfTheReferenceEncoder) {
    Decoded six;
    decode(load_vector("response-6.hex"), &six);
    ASSERT_EQ(six.code, 0u);
    EXPECT_EQ(six.msg.pdu.request_id, 4661u);
    struct Want {
        int column;
        Value_Type type;
        uint32_t value;
    } want[] = {{1, INTEGER, 4}, {3, INTEGER, 6}, {5, GUAGE, 10000000},
                {8, INTEGER, 1}, {10, COUNTER, 3000000000u}, {16, COUNTER, 123456789}};
    const NV_Pair_Struct* p = six.msg.pdu.p_nv_pair;
    for (const Want& w : want) {
        SCOPED_TRACE(w.column);
        ASSERT_NE(p, nullptr);
        Oid expected = oid_of(("1.3.6.1.2.1.2.2.1." + std::to_string(w.column) + ".4").c_str());
        EXPECT_TRUE(oid_same(&p->oid, &expected));
        EXPECT_EQ(p->value.type, w.type);
        EXPECT_EQ(p->value.v.integer, w.value);
        p = p->p_next_nv_pair;
    }
    EXPECT_EQ(p, nullptr);

    Decoded big;
    decode(load_vector("response-24.hex"), &big);
    ASSERT_EQ(big.code, 0u);
    EXPECT_EQ(big.msg.pdu.request_id, 4662u);
    uint32_t n = 0;
    for (p = big.msg.pdu.p_nv_pair; p != nullptr; p = p->p_next_nv_pair) {
        ++n;
        EXPECT_EQ(p->value.type, COUNTER);
        // The product wraps modulo 2^32 through the uint32_t cast, matching 24 counters whose
        // instances run from 1 to 24.
        EXPECT_EQ(p->value.v.counter, static_cast<uint32_t>(n * 123456791u));
        EXPECT_EQ(oid_inst(&p->oid), n);
    }
    EXPECT_EQ(n, 24u);
}

// Our own requests read back (with the PDU tag turned into a response) give
// what was written.
TEST(CodecRoundTrip, WrittenRequestReadsBack) {
    // Request-id 0xFFFFFFFF needs five integer octets, and the 300-octet text forces two-octet
    // lengths, so both long forms survive the round trip.
    Request set(SET, 0xFFFFFFFF, "private");
    set.add("1.3.6.1.2.1.1.4.0") = Value_Struct{OCTET_STRING, {}, 0};
    std::string text(300, 'x');
    set.pairs.back().value.v.os = {300, reinterpret_cast<uint8_t*>(text.data())};
    set.add("1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.2.65535") = Value_Struct{INTEGER, {}, 0};
    set.pairs.back().value.v.integer = 0x80000000;
    Datagram dg;
    dg_erase(&dg);
    uint16_t n = wr_datagram(&dg, &set.msg);
    ASSERT_GT(n, 300);
    // The PDU tag follows 30 82 xx xx (4 octets), version 02 01 00 (3) and community 04 07 plus
    // "private" (2 + 7).
    uint16_t pdu_at = static_cast<uint16_t>(4 + 3 + 2 + 7);  // 30 82 xx xx, version, community
    ASSERT_EQ(dg.datagram[pdu_at], 0xA3);
    // The reader accepts only a response PDU, as the Responses cases show for 0xA0 and 0xA4, so A3
    // is turned into A2.
    dg.datagram[pdu_at] = 0xA2;
    // Writing left the position elsewhere; reading must begin at octet 0.
    dg_reset_pos(&dg);
    Decoded d;
    d.code = exit_code_of([&] { rd_datagram(&dg, &d.msg); });
    ASSERT_EQ(d.code, 0u);
    EXPECT_EQ(d.msg.pdu.request_id, 0xFFFFFFFFu);
    const NV_Pair_Struct* p = d.msg.pdu.p_nv_pair;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value.v.os.len, 300);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p->value.v.os.p_str)), text);
    p = p->p_next_nv_pair;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(oid_inst(&p->oid), 65535);
    // 0x80000000 comes back as the same 32-bit word.
    EXPECT_EQ(p->value.v.integer, 0x80000000u);
}

TEST(DatagramBuffer, FreshIsErased) {
    // dg_new is expected to fill every octet with DG_ERASED_OCTET and leave both length and
    // position at 0; dg_destroy releases it.
    Datagram* dg = dg_new();
    EXPECT_EQ(dg_curr_len(dg), 0);
    EXPECT_EQ(dg_get_pos(dg), 0);
    for (uint8_t octet : dg->datagram)
        ASSERT_EQ(octet, DG_ERASED_OCTET);
    dg_destroy(dg);
}

// Our own misuse of the buffer ends the process after one line.
TEST(DatagramBufferDeathTest, MisuseEndsTheProcess) {
    // Each misuse runs in a child process. Its log lines go to the same file, so the parent reads
    // them with take() after the child exits.
    GTEST_FLAG_SET(death_test_style, "fast");
    CodecLog log;
    struct Case {
        const char* line;
        void (*misuse)();
    } cases[] = {
        {"0 ERROR: dg_put() failed!",
         [] {
             // DG_MAX_OCTETS + 1 puts is one more than the buffer holds.
             Datagram dg;
             dg_erase(&dg);
             for (int i = 0; i <= DG_MAX_OCTETS; ++i)
                 dg_put(&dg, 0);
         }},
        {"0 ERROR: dg_put() failed!",
         [] {
             Datagram dg;
             dg_erase(&dg);
             // Only 5 octets remain for a 10-octet name, where the earlier case with 12 octets
             // free succeeded.
             dg.pos = dg.curr_len = DG_MAX_OCTETS - 5;
             Oid oid = oid_of("1.3.6.1.2.1.1.3.0");
             wr_oid(&dg, &oid);
         }},
        {"0 ERROR: dg_put() failed!",
         [] {
             // One octet more than LongSet(DG_MAX_OCTETS), which exactly filled the buffer.
             LongSet set(DG_MAX_OCTETS + 1);
             Datagram dg;
             dg_erase(&dg);
             wr_datagram(&dg, &set.msg);
         }},
        {"0 ERROR: dg_read() failed!",
         [] {
             Datagram dg;
             dg_erase(&dg);
             // dg_read on an erased, empty datagram has nothing to read.
             dg_read(&dg);
         }},
        {"0 ERROR: dg_set_curr_len() len > DG_MAX_OCTETS",
         [] {
             Datagram dg;
             dg_set_curr_len(&dg, DG_MAX_OCTETS + 1);
         }},
        {"0 ERROR: SNMP: wr_var_bind_list: no bindings.",
         [] {
             Datagram dg;
             dg_erase(&dg);
             wr_var_bind_list(&dg, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.log().IncLogLevel();
        // Each misuse must exit with code 1; the last line in the log must then be its message.
        EXPECT_EXIT(c.misuse(), ::testing::ExitedWithCode(1), "");
        log.log().ResetLogLevel();
        auto lines = log.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
    }
}

}  // namespace
