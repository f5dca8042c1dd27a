/*
 * Decodes and encodes SNMP version 1 messages in BER for the simulated agent and its test client.
 * Decoding walks nested Readers. read_tlv checks a tag, reads a definite length, compares it with
 * the octets left, and returns the contents as a new Reader while moving the parent past them.
 * This narrows the message, then the PDU, the binding list and each binding in turn.
 * decode_request reports the first check that fails as a Decode_Result, while decode_response
 * applies fewer checks. Encoding builds each contents vector first and then wraps it with put_tlv,
 * because a length must come before its contents.
 */
#include "ber.h"

#include <cstdio>

namespace hubsim {
namespace {

// One checked view of received octets: what is left, never an end pointer.
struct Reader {
    const uint8_t* p;
    // Counts the octets from p onward; each read lowers it, so bounds checks compare against this
    // count instead of forming p plus a length.
    size_t left;
};

// Caps the terms of an OID in both read_oid and oid_parse, so neither the wire nor the text can
// grow an Oid past 128 terms.
constexpr size_t max_oid_terms = 128;

bool take(Reader& r, uint8_t& octet)
{
    // On empty input it fails without moving; callers treat false as running off the end.
    if (r.left == 0)
        return false;
    octet = *r.p++;
    --r.left;
    return true;
}

// Definite lengths only, in at most four octets; the indefinite form (80)
// has no place in SNMP and is refused.
bool read_length(Reader& r, size_t& len)
{
    uint8_t first = 0;
    if (!take(r, first))
        return false;
    // Short form: an octet below 0x80 is the length itself, e.g. 05 gives 5.
    if (first < 0x80) {
        len = first;
        return true;
    }
    // Long form: the low seven bits count the length octets that follow, e.g. 82 01 2C gives count
    // 2 and length 0x012C = 300. A count of 0 is the indefinite form; more than 4 would not fit
    // the uint32_t.
    size_t count = first & 0x7F;
    if (count == 0 || count > 4)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = 0;
        if (!take(r, b))
            return false;
        v = (v << 8) | b;
    }
    len = v;
    return true;
}

// Reads tag and length and hands back the contents as a reader of their own.
bool read_tlv(Reader& r, uint8_t want_tag, Reader& content)
{
    uint8_t tag = 0;
    size_t len = 0;
    if (!take(r, tag) || tag != want_tag || !read_length(r, len))
        return false;
    // The length is compared with what is left; a position plus length could wrap.
    if (len > r.left)
        return false;
    // The content Reader shares the buffer; the parent then skips the contents so its next field
    // follows them.
    content = Reader{r.p, len};
    r.p += len;
    r.left -= len;
    return true;
}

// Integers are read as unsigned: our own manager writes 200 as 02 01 C8,
// which a strict reader would take for -56. Leading zero octets are
// skipped; more than four significant octets mark the value unusable
// instead of refusing the whole request.
void read_unsigned(Reader content, uint32_t& v, bool& valid)
{
    // content is a copy, so the caller's Reader does not move. Example: C8 gives 200; 00 00 00 00
    // 00 01 loses its zeros and gives 1; empty contents give 0 and stay valid.
    v = 0;
    valid = true;
    while (content.left > 0 && *content.p == 0) {
        ++content.p;
        --content.left;
    }
    // After the zeros are stripped, five or more octets cannot fit in 32 bits; v stays 0.
    if (content.left > 4) {
        valid = false;
        return;
    }
    uint8_t b = 0;
    while (take(content, b))
        v = (v << 8) | b;
}

bool read_oid(Reader content, Oid& oid)
{
    oid.clear();
    // The first subidentifier carries two terms, so it is split apart once.
    bool first = true;
    while (content.left > 0) {
        uint64_t term = 0;
        uint8_t b = 0;
        // Base-128 groups: the high bit marks that more follow, e.g. 86 48 gives (6 << 7) | 0x48 =
        // 840.
        do {
            if (!take(content, b))
                return false; // a group left open at the end
            term = (term << 7) | (b & 0x7F);
            // Checked after every octet, so term never exceeds 32 bits by more than one shift and
            // the 64-bit accumulator cannot overflow.
            if (term > 0xFFFFFFFFu)
                return false;
        } while (b & 0x80);
        if (first) {
            uint32_t t = static_cast<uint32_t>(term);
            // 43 splits into 1 and 3; every value of 80 or more goes under 2, e.g. 100 becomes
            // 2.20.
            uint32_t x = t < 40 ? 0 : (t < 80 ? 1 : 2);
            oid.push_back(x);
            oid.push_back(t - 40 * x);
            first = false;
        } else {
            oid.push_back(static_cast<uint32_t>(term));
        }
        // Checked after each push, so a long OID fails as soon as it passes the cap.
        if (oid.size() > max_oid_terms)
            return false;
    }
    return true;
}

bool read_value(Reader& r, Value& v)
{
    if (r.left == 0)
        return false;
    // The tag is peeked so read_tlv accepts whatever is there; the switch then decides which tags
    // are values.
    uint8_t tag = *r.p;
    Reader c{};
    if (!read_tlv(r, tag, c))
        return false;
    // Reset so that no field from an earlier use of v survives.
    v = Value{};
    v.tag = tag;
    switch (tag) {
    case TAG_INTEGER:
    case TAG_COUNTER:
    case TAG_GAUGE:
    case TAG_TIME_TICKS:
        // An over-long number still returns true with num_valid false, so one bad value does not
        // refuse the request.
        read_unsigned(c, v.num, v.num_valid);
        return true;
    case TAG_OCTET_STRING:
        v.bytes.assign(reinterpret_cast<const char*>(c.p), c.left);
        return true;
    case TAG_NULL:
        // NULL must have empty contents.
        return c.left == 0;
    case TAG_OBJECT_ID:
        return read_oid(c, v.oid);
    case TAG_IP_ADDRESS:
        // Exactly four octets, most significant first, e.g. 0A 00 00 01 gives 0x0A000001.
        if (c.left != 4)
            return false;
        v.num = (uint32_t(c.p[0]) << 24) | (uint32_t(c.p[1]) << 16) | (uint32_t(c.p[2]) << 8) | c.p[3];
        return true;
    default:
        // Any other tag is refused and surfaces as bad_value.
        return false;
    }
}

Decode_Result read_binds(Reader& pdu, std::vector<Var_Bind>& binds)
{
    Reader list{};
    // The list is a SEQUENCE of SEQUENCEs, each holding a name OID followed by one value.
    if (!read_tlv(pdu, 0x30, list))
        return Decode_Result::bad_bind_list;
    // Each binding consumes at least its two header octets, so the loop ends.
    while (list.left > 0) {
        Reader b{};
        if (!read_tlv(list, 0x30, b))
            return Decode_Result::bad_bind;
        Var_Bind vb;
        Reader name{};
        if (!read_tlv(b, TAG_OBJECT_ID, name) || !read_oid(name, vb.name))
            return Decode_Result::bad_name;
        if (!read_value(b, vb.value))
            return Decode_Result::bad_value;
        // Octets after the value inside one binding make it bad_bind.
        if (b.left != 0)
            return Decode_Result::bad_bind;
        // Appends without clearing; both decoders reset out before calling.
        binds.push_back(std::move(vb));
    }
    return Decode_Result::ok;
}

void put_unsigned(std::vector<uint8_t>& out, uint8_t tag, uint32_t v)
{
    std::vector<uint8_t> c;
    int shift = 24;
    // Skips zero high octets but stops at shift 0, so v = 0 still writes one 00 octet.
    while (shift > 0 && ((v >> shift) & 0xFF) == 0)
        shift -= 8;
    // A leading zero octet keeps values with the top bit set positive.
    if ((v >> shift) & 0x80)
        c.push_back(0);
    // Example 200: shift falls to 0, C8 has its top bit set, so the output is 02 02 00 C8.
    for (; shift >= 0; shift -= 8)
        c.push_back(static_cast<uint8_t>(v >> shift));
    put_tlv(out, tag, c);
}

void put_base128(std::vector<uint8_t>& out, uint32_t term)
{
    // Five groups of seven bits cover 32 bits. Groups are gathered least significant first and
    // written back in reverse, with the continuation bit on all but the last: 840 gives 86 48.
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = term & 0x7F;
        term >>= 7;
    } while (term != 0);
    while (n > 1)
        out.push_back(tmp[--n] | 0x80);
    out.push_back(tmp[0]);
}

} // namespace

const char* decode_result_text(Decode_Result r)
{
    switch (r) {
    case Decode_Result::ok: return "ok";
    case Decode_Result::bad_message_tag: return "message is not a sequence";
    case Decode_Result::bad_length: return "length past end of datagram";
    case Decode_Result::bad_version: return "version is not 0 (SNMP version 1)";
    case Decode_Result::bad_community: return "bad community";
    case Decode_Result::bad_pdu_tag: return "PDU is not get, get-next or set";
    case Decode_Result::bad_request_id: return "bad request id";
    case Decode_Result::bad_error_field: return "bad error status or index";
    case Decode_Result::bad_bind_list: return "bad binding list";
    case Decode_Result::bad_bind: return "bad binding";
    case Decode_Result::bad_name: return "bad object identifier";
    case Decode_Result::bad_value: return "bad value";
    case Decode_Result::trailing_octets: return "octets after the message";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

Decode_Result decode_request(const uint8_t* data, size_t size, Request& out)
{
    // out is reset first, so a failed decode leaves it partly filled from this datagram only.
    out = Request{};
    Reader dg{data, size};
    Reader msg{};
    // The first octet is peeked so a wrong tag reports bad_message_tag rather than bad_length.
    if (dg.left == 0 || *dg.p != 0x30)
        return Decode_Result::bad_message_tag;
    if (!read_tlv(dg, 0x30, msg))
        return Decode_Result::bad_length;
    // The datagram must hold exactly one message.
    if (dg.left != 0)
        return Decode_Result::trailing_octets;

    Reader ver{};
    if (!read_tlv(msg, TAG_INTEGER, ver))
        return Decode_Result::bad_version;
    bool valid = false;
    // The version must fit in 32 bits and equal 0.
    read_unsigned(ver, out.version, valid);
    if (!valid || out.version != 0)
        return Decode_Result::bad_version;

    Reader comm{};
    if (!read_tlv(msg, TAG_OCTET_STRING, comm))
        return Decode_Result::bad_community;
    // The community is kept as raw octets, zero bytes included.
    out.community.assign(reinterpret_cast<const char*>(comm.p), comm.left);

    if (msg.left == 0)
        return Decode_Result::bad_pdu_tag;
    uint8_t tag = *msg.p;
    // A response PDU (A2) or any other tag is refused here.
    if (tag != PDU_GET && tag != PDU_GET_NEXT && tag != PDU_SET)
        return Decode_Result::bad_pdu_tag;
    Reader pdu{};
    if (!read_tlv(msg, tag, pdu))
        return Decode_Result::bad_length;
    if (msg.left != 0)
        return Decode_Result::trailing_octets;
    out.pdu_type = tag;

    Reader id{};
    // The id goes back octet for octet; more than eight octets is no id.
    if (!read_tlv(pdu, TAG_INTEGER, id) || id.left > 8)
        return Decode_Result::bad_request_id;
    // The id is kept as its raw content octets, not as a number, so the response can echo it
    // exactly.
    out.request_id.assign(reinterpret_cast<const char*>(id.p), id.left);
    Reader es{}, ei{};
    // Error status and index are only checked for tag and length in a request; their contents are
    // not read.
    if (!read_tlv(pdu, TAG_INTEGER, es) || !read_tlv(pdu, TAG_INTEGER, ei))
        return Decode_Result::bad_error_field;
    Decode_Result r = read_binds(pdu, out.binds);
    if (r != Decode_Result::ok)
        return r;
    if (pdu.left != 0)
        return Decode_Result::trailing_octets;
    return Decode_Result::ok;
}

// Looser than decode_request. Any tag from A0 to AF is taken as the PDU, and the version is only
// checked for being an INTEGER. An over-long error status or index reads as 0. The PDU tag is
// returned through pdu_type when that pointer is given.
bool decode_response(const uint8_t* data, size_t size, Response& out, uint8_t* pdu_type)
{
    out = Response{};
    Reader dg{data, size};
    Reader msg{}, ver{}, comm{}, pdu{}, id{}, es{}, ei{};
    if (!read_tlv(dg, 0x30, msg) || dg.left != 0 || !read_tlv(msg, TAG_INTEGER, ver) ||
        !read_tlv(msg, TAG_OCTET_STRING, comm) || msg.left == 0)
        return false;
    out.community.assign(reinterpret_cast<const char*>(comm.p), comm.left);
    uint8_t tag = *msg.p;
    if ((tag & 0xF0) != 0xA0 || !read_tlv(msg, tag, pdu) || msg.left != 0)
        return false;
    if (pdu_type)
        *pdu_type = tag;
    if (!read_tlv(pdu, TAG_INTEGER, id) || !read_tlv(pdu, TAG_INTEGER, es) || !read_tlv(pdu, TAG_INTEGER, ei))
        return false;
    out.request_id.assign(reinterpret_cast<const char*>(id.p), id.left);
    bool valid = false;
    read_unsigned(es, out.error_status, valid);
    read_unsigned(ei, out.error_index, valid);
    return read_binds(pdu, out.binds) == Decode_Result::ok && pdu.left == 0;
}

void put_length(std::vector<uint8_t>& out, size_t len)
{
    // Short form below 128; otherwise octets are collected least significant first and written in
    // reverse after 0x80 | count, e.g. 300 gives 82 01 2C.
    if (len < 0x80) {
        out.push_back(static_cast<uint8_t>(len));
        return;
    }
    uint8_t tmp[4];
    int n = 0;
    while (len != 0 && n < 4) {
        tmp[n++] = static_cast<uint8_t>(len);
        len >>= 8;
    }
    out.push_back(static_cast<uint8_t>(0x80 | n));
    while (n > 0)
        out.push_back(tmp[--n]);
}

void put_tlv(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content)
{
    // Appends to out, so several TLVs can be laid end to end in one vector.
    out.push_back(tag);
    put_length(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

std::vector<uint8_t> encode_oid_content(const Oid& oid)
{
    std::vector<uint8_t> c;
    // An empty OID gives empty contents.
    if (oid.empty())
        return c;
    // The first two terms share one subidentifier; a lone term stands as x.0.
    uint32_t first = oid[0] * 40 + (oid.size() > 1 ? oid[1] : 0);
    put_base128(c, first);
    for (size_t i = 2; i < oid.size(); ++i)
        put_base128(c, oid[i]);
    return c;
}

std::vector<uint8_t> encode_value(const Value& v)
{
    std::vector<uint8_t> out;
    switch (v.tag) {
    case TAG_INTEGER:
    case TAG_COUNTER:
    case TAG_GAUGE:
    case TAG_TIME_TICKS:
        put_unsigned(out, v.tag, v.num);
        break;
    case TAG_OCTET_STRING:
        put_tlv(out, v.tag, std::vector<uint8_t>(v.bytes.begin(), v.bytes.end()));
        break;
    case TAG_OBJECT_ID:
        put_tlv(out, v.tag, encode_oid_content(v.oid));
        break;
    case TAG_IP_ADDRESS:
        put_tlv(out, v.tag,
                {uint8_t(v.num >> 24), uint8_t(v.num >> 16), uint8_t(v.num >> 8), uint8_t(v.num)});
        break;
    default:
        // TAG_NULL and any unknown tag are both written as NULL, 05 00.
        out = {TAG_NULL, 0};
        break;
    }
    return out;
}

namespace {

std::vector<uint8_t> encode_binds(const std::vector<Var_Bind>& binds)
{
    std::vector<uint8_t> list;
    for (const Var_Bind& b : binds) {
        // Each binding is built alone so its length is known before it is wrapped in 0x30; the
        // list is then wrapped once more.
        std::vector<uint8_t> one;
        put_tlv(one, TAG_OBJECT_ID, encode_oid_content(b.name));
        std::vector<uint8_t> val = encode_value(b.value);
        one.insert(one.end(), val.begin(), val.end());
        put_tlv(list, 0x30, one);
    }
    std::vector<uint8_t> out;
    put_tlv(out, 0x30, list);
    return out;
}

// Built from the inside out: the PDU contents are wrapped first, then the message, with the
// version always 0 and request_id written as raw INTEGER contents.
std::vector<uint8_t> encode_message(uint8_t pdu_type, const std::string& community, const std::string& request_id,
                                    uint32_t error_status, uint32_t error_index, const std::vector<Var_Bind>& binds)
{
    std::vector<uint8_t> pdu;
    put_tlv(pdu, TAG_INTEGER, std::vector<uint8_t>(request_id.begin(), request_id.end()));
    put_unsigned(pdu, TAG_INTEGER, error_status);
    put_unsigned(pdu, TAG_INTEGER, error_index);
    std::vector<uint8_t> list = encode_binds(binds);
    pdu.insert(pdu.end(), list.begin(), list.end());

    std::vector<uint8_t> msg;
    put_unsigned(msg, TAG_INTEGER, 0);
    put_tlv(msg, TAG_OCTET_STRING, std::vector<uint8_t>(community.begin(), community.end()));
    put_tlv(msg, pdu_type, pdu);
    std::vector<uint8_t> out;
    put_tlv(out, 0x30, msg);
    return out;
}

} // namespace

std::vector<uint8_t> encode_response(const Response& rsp)
{
    return encode_message(PDU_RESPONSE, rsp.community, rsp.request_id, rsp.error_status, rsp.error_index, rsp.binds);
}

std::vector<uint8_t> encode_request(uint8_t pdu_type, const std::string& community, uint32_t request_id,
                                    const std::vector<Var_Bind>& binds)
{
    std::vector<uint8_t> id;
    // The INTEGER holds at most five octets, so its length takes one octet and dropping two octets
    // leaves the contents, e.g. 200 gives 02 02 00 C8 and raw 00 C8.
    put_unsigned(id, TAG_INTEGER, request_id);
    // Strip the tag and the one-octet length again: only the contents travel.
    std::string raw(id.begin() + 2, id.end());
    return encode_message(pdu_type, community, raw, 0, 0, binds);
}

std::string oid_text(const Oid& oid)
{
    // An empty OID gives an empty string.
    std::string s;
    for (size_t i = 0; i < oid.size(); ++i) {
        if (i)
            s += '.';
        s += std::to_string(oid[i]);
    }
    return s;
}

// Rejects empty text, leading, trailing or doubled dots, non-digits, a term above 4294967295, and
// fewer than two or more than 128 terms; "1.3.6" gives {1, 3, 6}, while leading zeros such as "01"
// are accepted as 1.
bool oid_parse(const std::string& text, Oid& out)
{
    out.clear();
    if (text.empty())
        return false;
    uint64_t term = 0;
    bool have_digit = false;
    for (char ch : text) {
        if (ch == '.') {
            if (!have_digit)
                return false;
            out.push_back(static_cast<uint32_t>(term));
            term = 0;
            have_digit = false;
        } else if (ch >= '0' && ch <= '9') {
            term = term * 10 + uint64_t(ch - '0');
            if (term > 0xFFFFFFFFu)
                return false;
            have_digit = true;
        } else {
            return false;
        }
    }
    if (!have_digit)
        return false;
    out.push_back(static_cast<uint32_t>(term));
    return out.size() >= 2 && out.size() <= max_oid_terms;
}

std::string value_text(const Value& v)
{
    char buf[64];
    switch (v.tag) {
    // INTEGER is shown unsigned, so 02 01 FF prints as 255.
    case TAG_INTEGER: return "INTEGER " + std::to_string(v.num);
    case TAG_COUNTER: return "Counter " + std::to_string(v.num);
    case TAG_GAUGE: return "Gauge " + std::to_string(v.num);
    case TAG_TIME_TICKS: return "TimeTicks " + std::to_string(v.num);
    case TAG_OCTET_STRING: {
        // Received strings go to a terminal: show only printable octets.
        std::string s = "STRING \"";
        for (char ch : v.bytes)
            s += (ch >= 0x20 && ch < 0x7F) ? ch : '.';
        return s + "\"";
    }
    case TAG_OBJECT_ID: return "OID " + oid_text(v.oid);
    case TAG_IP_ADDRESS:
        // The longest possible text is about 25 characters, so 64 is enough for snprintf.
        std::snprintf(buf, sizeof buf, "IpAddress %u.%u.%u.%u", v.num >> 24, (v.num >> 16) & 0xFF,
                      (v.num >> 8) & 0xFF, v.num & 0xFF);
        return buf;
    case TAG_NULL: return "NULL";
    }
    // Unknown tags print as "?"; num_valid is not shown.
    return "?";
}

} // namespace hubsim
