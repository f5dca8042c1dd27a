// Hostile responses: a good response cut at every length and with every
// octet changed must end in a result or a worker exit with its code and log
// line, never a crash or a read past the datagram (run it under
// AddressSanitizer), and a half-read message must still own every block it
// took (LeakSanitizer checks the release).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "mgmt/snmp/codec_fixture.h"
#include "mgmt/snmp/dg.h"

namespace {

using namespace codec_test;

class MalformedResponse : public ::testing::Test {
protected:
    // Every value type, a two-octet message length (30 82 xx xx) and a long
    // OCTET STRING (04 81 xx).
    static Bytes good_response() {
        Bytes list = tlv(0x30, cat({
            tlv(0x30, hex("06 08 2B 06 01 02 01 01 03 00 43 04 01 02 03 04")),
            tlv(0x30, cat({hex("06 08 2B 06 01 02 01 01 01 00"), tlv(0x04, Bytes(130, 'd'))})),
            tlv(0x30, hex("06 08 2B 06 01 02 01 01 02 00 06 05 2B 06 01 04 01")),
            tlv(0x30, hex("06 0B 2B 06 01 02 01 04 14 01 01 83 40 40 04 0A 00 00 01")),
            tlv(0x30, hex("06 0B 2B 06 01 02 01 02 02 01 0A 81 00 41 05 00 FF FF FF FF")),
            tlv(0x30, hex("06 0C 2B 06 01 02 01 02 02 01 05 83 FF 7F 42 01 00")),
            tlv(0x30, hex("06 0B 2B 06 01 02 01 02 02 01 08 81 48 02 01 01")),
            tlv(0x30, hex("06 08 2B 06 01 02 01 01 05 00 05 00")),
        }));
        return response(list);
    }

    // The line each code writes; formatted lines by their fixed beginning.
    static std::string line_start(uint32_t code) {
        static const std::map<uint32_t, std::string> lines = {
            {122, "ERROR: SNMP: rd_datagram: bad tag."},
            {123, "ERROR: SNMP: rd_datagram: not at end of datagram."},
            {124, "ERROR: SNMP: rd_datagram: octets left over."},
            {125, "ERROR: SNMP: rd_pdu: hdr tag not contxt specific."},
            {126, "ERROR: SNMP: rd_pdu: hdr tag not constructed."},
            {127, "ERROR: SNMP: rd_pdu: bad PDU type ("},
            {128, "ERROR: SNMP: rd_pdu: not at end of datagram."},
            {129, "ERROR: SNMP: rd_pdu: octets left over."},
            {131, "ERROR: SNMP: rd_var_bind_list: bad tag."},
            {132, "ERROR: SNMP: rd_var_bind_list: octets left over."},
            {133, "ERROR: SNMP: rd_var_bind: bad tag."},
            {134, "ERROR: SNMP: rd_var_bind: octets left over."},
            {135, "ERROR: SNMP: rd_oid: bad tag."},
            {136, "ERROR: SNMP: rd_oid: 1st byte of OID not 43."},
            {137, "ERROR: SNMP: rd_oid: OID term overflow."},
            {140, "ERROR: SNMP: rd_value: IP_ADDR len not 4."},
            {141, "ERROR: SNMP: rd_value: NULL len not 0."},
            {142, "ERROR: SNMP: rd_value: unk tag "},
            {144, "ERROR: SNMP: rd_integer: bad tag."},
            {145, "ERROR: SNMP: rd_integer: int bigger than 4bytes."},
            {146, "ERROR: SNMP: rd_octet_str_len: bad tag."},
            {147, "ERROR: SNMP: rd_octet_str: bad tag."},
            {148, "ERROR: SNMP: rd_length: length > 2."},
            {150, "ERROR: SNMP: malformed response: ends at octet "},
            {151, "ERROR: SNMP: rd_length: malformed response: length "},
            {152, "ERROR: SNMP: rd_oid: malformed response: name of more than 40 terms."},
        };
        auto it = lines.find(code);
        return it == lines.end() ? std::string() : "0 " + it->second;
    }

    // Decodes; checks that a failure wrote its own line, then exit_snmp's.
    uint32_t decode_checked(const Bytes& octets) {
        log.take();
        Decoded d;
        decode(octets, &d);
        auto lines = log.take();
        if (d.code == 0) {
            EXPECT_TRUE(lines.empty());
            return 0;
        }
        std::string start = line_start(d.code);
        EXPECT_FALSE(start.empty()) << "code " << d.code << " is no decoding code";
        EXPECT_EQ(lines.size(), 2u) << "code " << d.code;
        if (lines.size() == 2) {
            EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
            EXPECT_EQ(lines[1], "0 exit_snmp() with code " + std::to_string(d.code));
        }
        return d.code;
    }

    CodecLog log;
};

TEST_F(MalformedResponse, GoodResponseDecodes) {
    Bytes good = good_response();
    ASSERT_EQ(good[1], 0x82);  // the long form is exercised
    EXPECT_EQ(decode_checked(good), 0u);
}

TEST_F(MalformedResponse, CutAtEveryLength) {
    Bytes good = good_response();
    ASSERT_EQ(good[1], 0x82);
    const unsigned declared = good[2] * 256u + good[3];
    const size_t header = 4;
    for (size_t k = 0; k < good.size(); ++k) {
        SCOPED_TRACE(k);
        Bytes cut(good.begin(), good.begin() + static_cast<long>(k));
        log.take();
        Decoded d;
        decode(cut, &d);
        auto lines = log.take();
        ASSERT_EQ(lines.size(), 2u);
        if (k < header) {
            // The datagram ends inside the message's own tag and length.
            EXPECT_EQ(d.code, 150u);
            EXPECT_EQ(lines[0], "0 ERROR: SNMP: malformed response: ends at octet " + std::to_string(k) +
                                    ", before its lengths say.");
        } else {
            EXPECT_EQ(d.code, 151u);
            EXPECT_EQ(lines[0], "0 ERROR: SNMP: rd_length: malformed response: length " +
                                    std::to_string(declared) + " past end (" + std::to_string(k - header) +
                                    " octets left).");
        }
    }
}

// Lengths inside the message made to lie: every one past the end is caught
// where it is read, before anything under it.
TEST_F(MalformedResponse, InnerLengthPastTheEnd) {
    Bytes good = good_response();
    std::set<uint32_t> seen;
    for (size_t i = 4; i + 1 < good.size(); ++i) {
        // Every short-form length octet of a constructed or string element.
        uint8_t tag = good[i];
        if (tag != 0x30 && tag != 0xA2 && tag != 0x04 && tag != 0x06)
            continue;
        if (good[i + 1] >= 0x80)
            continue;
        SCOPED_TRACE(i);
        Bytes bad = good;
        bad[i + 1] = 0x7F;
        uint32_t code = decode_checked(bad);
        seen.insert(code);
    }
    EXPECT_TRUE(seen.count(151)) << "no inner length was caught as past the end";
}

TEST_F(MalformedResponse, EveryOctetChanged) {
    Bytes good = good_response();
    std::map<uint32_t, int> codes;
    for (size_t i = 0; i < good.size(); ++i) {
        for (int change : {0x00, 0xFF, 0x7F, 0x80, 0x30, 0x01, 0x83}) {
            Bytes bad = good;
            bad[i] = static_cast<uint8_t>(change);
            ++codes[decode_checked(bad)];
            bad[i] = static_cast<uint8_t>(good[i] ^ (change | 1));
            ++codes[decode_checked(bad)];
            if (HasFailure())
                FAIL() << "at octet " << i << ", change " << change;
        }
    }
    // The sweep reaches the malformed-response checks, not only tag checks.
    EXPECT_GT(codes[150] + codes[151], 0);
    EXPECT_GT(codes[137], 0);
}

TEST_F(MalformedResponse, NameOfFortyOneTerms) {
    Bytes name{0x2B};
    name.resize(40, 0x01);  // 1.3 and 39 more terms
    Bytes list = tlv(0x30, tlv(0x30, cat({tlv(0x06, name), hex("05 00")})));
    EXPECT_EQ(decode_checked(response(list)), 152u);
}

}  // namespace
