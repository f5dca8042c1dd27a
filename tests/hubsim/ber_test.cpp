// The agent's request decoder and response encoder, byte for byte.

#include "ber.h"

#include <gtest/gtest.h>

using namespace hubsim;

namespace {

// Narrows each int to one octet, so character literals and hex values such as 0xC8 can share one
// list; a value outside 0 to 255 keeps only its low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

// The manager's get of sysUpTime.0 with community "public" and id 7.
const std::vector<uint8_t> manager_get = bytes({
    0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c', 0xA0, 0x19, 0x02, 0x01, 0x07, 0x02,
    0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03,
    0x00, 0x05, 0x00});

// A request around one binding's name and value octets.
std::vector<uint8_t> request_with(uint8_t pdu, const std::vector<uint8_t>& bind_content)
{
    // Builds from the inside out, since each put_tlv needs its contents finished before it can
    // write their length: binding, binding list, PDU body, then the message around it.
    std::vector<uint8_t> bind, list, p, msg, out;
    put_tlv(bind, 0x30, bind_content);
    put_tlv(list, 0x30, bind);
    // The PDU body opens with three one-octet integers: request id 0x2A, then error status and
    // error index 0. The binding list follows them.
    p = bytes({0x02, 0x01, 0x2A, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00});
    p.insert(p.end(), list.begin(), list.end());
    msg = bytes({0x02, 0x01, 0x00, 0x04, 0x01, 'c'});
    // msg already holds version 0 and community "c", so the PDU lands after them in the same
    // buffer; the `pdu` tag lets cases send PDU types the decoder must refuse.
    put_tlv(msg, pdu, p);
    put_tlv(out, 0x30, msg);
    return out;
}

// The same name octets as the binding in manager_get, so a with_value binding differs from the
// manager's only in its value.
const std::vector<uint8_t> name_sys_uptime = bytes({0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00});

std::vector<uint8_t> with_value(std::initializer_list<int> value)
{
    std::vector<uint8_t> c = name_sys_uptime;
    std::vector<uint8_t> v = bytes(value);
    c.insert(c.end(), v.begin(), v.end());
    return c;
}

TEST(Ber, decodes_the_managers_get_request)
{
    Request req;
    ASSERT_EQ(decode_request(manager_get.data(), manager_get.size(), req), Decode_Result::ok);
    EXPECT_EQ(req.community, "public");
    EXPECT_EQ(req.pdu_type, PDU_GET);
    // The request id is kept as its raw content octets, here the single octet 0x07, not as a
    // number.
    EXPECT_EQ(req.request_id, std::string("\x07", 1));
    ASSERT_EQ(req.binds.size(), 1u);
    EXPECT_EQ(oid_text(req.binds[0].name), "1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(req.binds[0].value.tag, TAG_NULL);
}

TEST(Ber, every_truncation_is_refused_and_no_damaged_octet_crashes)
{
    Request req;
    // Every proper prefix must fail, from no octets up to one short of the whole, because some
    // length then reaches past the end.
    for (size_t n = 0; n < manager_get.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(decode_request(manager_get.data(), n, req), Decode_Result::ok);
    }
    // Each octet in turn is overwritten with five values. The same req is reused for every
    // attempt, so each decode starts from whatever the last one left in it.
    for (size_t i = 0; i < manager_get.size(); ++i) {
        for (int v : {0x00, 0x7F, 0x80, 0x84, 0xFF}) {
            std::vector<uint8_t> d = manager_get;
            d[i] = static_cast<uint8_t>(v);
            decode_request(d.data(), d.size(), req);  // a result, never a crash (ASan, UBSan)
        }
    }
}

TEST(Ber, request_cases)
{
    // One message per case. num_valid false means the integer does not fit 32 unsigned bits, as
    // with the five significant octets 01 00 00 00 00. A lone C8, negative in strict two's
    // complement, must still read as 200.
    struct Case {
        const char* name;
        std::vector<uint8_t> msg;
        Decode_Result result;
        uint32_t num;  // decoded value where ok
        bool num_valid;
    } cases[] = {
        // Our own manager writes 200 without the leading zero octet.
        {"integer C8 reads as 200", request_with(PDU_SET, with_value({0x02, 0x01, 0xC8})), Decode_Result::ok, 200, true},
        {"integer 00 C8", request_with(PDU_SET, with_value({0x02, 0x02, 0x00, 0xC8})), Decode_Result::ok, 200, true},
        {"integer 00 FF FF FF FF", request_with(PDU_SET, with_value({0x02, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})),
         Decode_Result::ok, 0xFFFFFFFF, true},
        {"integer of five significant octets",
         request_with(PDU_SET, with_value({0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00})), Decode_Result::ok, 0, false},
        {"integer of length 0", request_with(PDU_SET, with_value({0x02, 0x00})), Decode_Result::ok, 0, true},
        {"long form length 81 03", request_with(PDU_SET, with_value({0x04, 0x81, 0x03, 'a', 'b', 'c'})),
         Decode_Result::ok, 0, true},
        {"indefinite length", request_with(PDU_SET, with_value({0x04, 0x80, 'a', 0x00, 0x00})),
         Decode_Result::bad_value, 0, true},
        {"length of five octets", request_with(PDU_SET, with_value({0x04, 0x85, 0, 0, 0, 0, 1, 'a'})),
         Decode_Result::bad_value, 0, true},
        {"length past the end", request_with(PDU_SET, with_value({0x04, 0x7F, 'a'})), Decode_Result::bad_value, 0,
         true},
        {"null with contents", request_with(PDU_GET, with_value({0x05, 0x01, 0x00})), Decode_Result::bad_value, 0,
         true},
        {"ip address of 3 octets", request_with(PDU_SET, with_value({0x40, 0x03, 1, 2, 3})),
         Decode_Result::bad_value, 0, true},
        {"unknown value tag", request_with(PDU_SET, with_value({0x46, 0x01, 0x00})), Decode_Result::bad_value, 0,
         true},
        {"trap PDU", request_with(0xA4, with_value({0x05, 0x00})), Decode_Result::bad_pdu_tag, 0, true},
        {"response PDU", request_with(PDU_RESPONSE, with_value({0x05, 0x00})), Decode_Result::bad_pdu_tag, 0, true},
        {"term over 32 bits", request_with(PDU_GET, bytes({0x06, 0x06, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x00, 0x05, 0x00})),
         Decode_Result::bad_name, 0, true},
        {"group left open", request_with(PDU_GET, bytes({0x06, 0x02, 0x2B, 0x83, 0x05, 0x00})),
         Decode_Result::bad_name, 0, true},
        {"empty name", request_with(PDU_GET, bytes({0x06, 0x00, 0x05, 0x00})), Decode_Result::ok, 0, true},
        {"octet after the value", request_with(PDU_GET, with_value({0x05, 0x00, 0x00})), Decode_Result::bad_bind, 0,
         true},
    };
    // ASSERT ends the whole test at the first wrong result, skipping the remaining cases and the
    // checks after the loop; SCOPED_TRACE names the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request req;
        ASSERT_EQ(decode_request(c.msg.data(), c.msg.size(), req), c.result);
        // Only ok integer values are checked further. Other ok cases, such as the long-form string
        // or the empty name, are judged by their result alone.
        if (c.result == Decode_Result::ok && req.binds[0].value.tag == TAG_INTEGER) {
            EXPECT_EQ(req.binds[0].value.num_valid, c.num_valid);
            if (c.num_valid) {
                EXPECT_EQ(req.binds[0].value.num, c.num);
            }
        }
    }

    // v2[4] is the version integer's single content octet.
    Request req;
    std::vector<uint8_t> v2 = manager_get;
    v2[4] = 0x01;  // version 2c
    EXPECT_EQ(decode_request(v2.data(), v2.size(), req), Decode_Result::bad_version);
    // One octet beyond the outer sequence's stated length must be refused, not ignored.
    std::vector<uint8_t> extra = manager_get;
    extra.push_back(0x00);
    EXPECT_EQ(decode_request(extra.data(), extra.size(), req), Decode_Result::trailing_octets);
}

TEST(Ber, response_encoding)
{
    // Integers take the fewest two's-complement octets, with a leading 00 when the top bit is set:
    // 200 gives 00 C8, while 65536 gives 01 00 00 with none. OID terms are base 128 with the top
    // bit marking continuation: 200 = 1*128 + 72 gives 81 48, and 65535 = 3*16384 + 127*128 + 127
    // gives 83 FF 7F.
    struct Case {
        const char* name;
        Value value;
        std::vector<uint8_t> wire;
    } cases[] = {
        {"counter 0", Value::counter(0), bytes({0x41, 0x01, 0x00})},
        {"counter 2^32-1 keeps a leading zero", Value::counter(0xFFFFFFFF),
         bytes({0x41, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"integer 200", Value::integer(200), bytes({0x02, 0x02, 0x00, 0xC8})},
        {"integer 255 as row status range", Value::integer(255), bytes({0x02, 0x02, 0x00, 0xFF})},
        {"ticks 65536", Value::ticks(65536), bytes({0x43, 0x03, 0x01, 0x00, 0x00})},
        {"ip address", Value::ip(0x7F000002), bytes({0x40, 0x04, 127, 0, 0, 2})},
        {"oid 0.0", Value::object_id({0, 0}), bytes({0x06, 0x01, 0x00})},
        {"oid term 200", Value::object_id({1, 3, 200}), bytes({0x06, 0x03, 0x2B, 0x81, 0x48})},
        {"oid term 65535", Value::object_id({1, 3, 65535}), bytes({0x06, 0x04, 0x2B, 0x83, 0xFF, 0x7F})},
        {"string of 200", Value::octets(std::string(200, 'x')), [] {
             // 200 exceeds 127, so the length takes the long form: 81 says one length octet
             // follows, and C8 is 200.
             std::vector<uint8_t> v = bytes({0x04, 0x81, 0xC8});
             v.insert(v.end(), 200, 'x');
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_value(c.value), c.wire);
    }

    // The request id goes back octet for octet, even in a form a strict
    // encoder would not produce.
    Response rsp;
    rsp.community = "public";
    // The leading zeros are redundant, so re-encoding the id as a number would shrink it to 07 and
    // fail the comparison below.
    rsp.request_id = std::string("\x00\x00\x07", 3);
    rsp.error_status = ERR_NO_SUCH_NAME;
    rsp.error_index = 1;
    rsp.binds = {{{1, 3, 6, 1, 2, 1, 1, 3, 0}, Value::ticks(300)}};
    std::vector<uint8_t> wire = encode_response(rsp);
    Response back;
    // decode_response reports the PDU tag it found through this pointer.
    uint8_t type = 0;
    ASSERT_TRUE(decode_response(wire.data(), wire.size(), back, &type));
    EXPECT_EQ(type, PDU_RESPONSE);
    EXPECT_EQ(back.request_id, rsp.request_id);
    EXPECT_EQ(back.error_status, ERR_NO_SUCH_NAME);
    EXPECT_EQ(back.error_index, 1u);
    ASSERT_EQ(back.binds.size(), 1u);
    EXPECT_EQ(back.binds[0].value.num, 300u);
}

} // namespace
