// Agent-side SNMP version 1 codec: decodes get, get-next and set requests and
// encodes responses. Independent of the manager's codec on purpose, so that
// the two check each other over real sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hubsim {

using Oid = std::vector<uint32_t>;

// BER tags of the values SNMP version 1 carries.
enum Value_Tag : uint8_t {
    TAG_INTEGER = 0x02,
    TAG_OCTET_STRING = 0x04,
    TAG_NULL = 0x05,
    TAG_OBJECT_ID = 0x06,
    TAG_IP_ADDRESS = 0x40,
    TAG_COUNTER = 0x41,
    TAG_GAUGE = 0x42,
    TAG_TIME_TICKS = 0x43,
};

enum Pdu_Type : uint8_t { PDU_GET = 0xA0, PDU_GET_NEXT = 0xA1, PDU_RESPONSE = 0xA2, PDU_SET = 0xA3 };

enum Error_Status : uint32_t {
    ERR_NO_ERROR = 0,
    ERR_TOO_BIG = 1,
    ERR_NO_SUCH_NAME = 2,
    ERR_BAD_VALUE = 3,
    ERR_READ_ONLY = 4,
    ERR_GEN_ERR = 5,
};

struct Value {
    uint8_t tag = TAG_NULL;
    uint32_t num = 0;      // INTEGER (as unsigned), Counter, Gauge, TimeTicks, IpAddress
    bool num_valid = true; // false: an INTEGER with more than four significant octets
    std::string bytes;     // OCTET STRING contents
    Oid oid;               // OBJECT IDENTIFIER

    static Value integer(uint32_t v) { Value x; x.tag = TAG_INTEGER; x.num = v; return x; }
    static Value counter(uint32_t v) { Value x; x.tag = TAG_COUNTER; x.num = v; return x; }
    static Value gauge(uint32_t v) { Value x; x.tag = TAG_GAUGE; x.num = v; return x; }
    static Value ticks(uint32_t v) { Value x; x.tag = TAG_TIME_TICKS; x.num = v; return x; }
    static Value ip(uint32_t v) { Value x; x.tag = TAG_IP_ADDRESS; x.num = v; return x; }
    static Value octets(std::string s) { Value x; x.tag = TAG_OCTET_STRING; x.bytes = std::move(s); return x; }
    static Value object_id(Oid o) { Value x; x.tag = TAG_OBJECT_ID; x.oid = std::move(o); return x; }
};

struct Var_Bind {
    Oid name;
    Value value;
};

struct Request {
    uint32_t version = 0;
    std::string community;
    uint8_t pdu_type = 0;
    std::string request_id; // content octets, returned unchanged in the response
    std::vector<Var_Bind> binds;
};

struct Response {
    std::string community;
    std::string request_id;
    uint32_t error_status = ERR_NO_ERROR;
    uint32_t error_index = 0;
    std::vector<Var_Bind> binds;
};

// Why a request was refused; one text per case for the request log.
enum class Decode_Result {
    ok,
    bad_message_tag,
    bad_length,
    bad_version,
    bad_community,
    bad_pdu_tag,
    bad_request_id,
    bad_error_field,
    bad_bind_list,
    bad_bind,
    bad_name,
    bad_value,
    trailing_octets,
};
const char* decode_result_text(Decode_Result r);

// Decodes one received datagram. Input is untrusted: every length is
// compared with the octets left, never added to a position. Never reads
// past data + size.
Decode_Result decode_request(const uint8_t* data, size_t size, Request& out);

// Encodes a response PDU (tag A2) with version 0.
std::vector<uint8_t> encode_response(const Response& rsp);

// Dotted text, "1.3.6.1.2.1.1.3.0"; parse returns false on anything else.
std::string oid_text(const Oid& oid);
bool oid_parse(const std::string& text, Oid& out);

std::string value_text(const Value& v);

// Helpers exposed for tests and the request encoder of the test client.
void put_length(std::vector<uint8_t>& out, size_t len);
void put_tlv(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content);
std::vector<uint8_t> encode_oid_content(const Oid& oid);
std::vector<uint8_t> encode_value(const Value& v);
std::vector<uint8_t> encode_request(uint8_t pdu_type, const std::string& community, uint32_t request_id,
                                    const std::vector<Var_Bind>& binds);
// Decodes a response as the test client sees it; false when malformed.
bool decode_response(const uint8_t* data, size_t size, Response& out, uint8_t* pdu_type = nullptr);

} // namespace hubsim
