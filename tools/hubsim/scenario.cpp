/*
 * Turns a scenario's JSON text into a Hub, checking each field's type and range and every cross
 * reference, and throws Scenario_Error at the first problem. Reader holds the file label and
 * builds each message from the label, the path of the element and the fault, so a failure reads
 * like `x.json: slots[1].ports[3]: "fps" is 200000, must be 0 to 100000`. parse_scenario reads the
 * top-level fields, then segments, subtypes, slots, chassis ports, connections and entities, in
 * that order, because each later list is checked against what is already stored in the Hub.
 * load_scenario only reads the file and passes its path as the label.
 */
#include "scenario.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace hubsim {
namespace {

using nlohmann::json;
using Names = std::initializer_list<std::pair<const char*, uint32_t>>;

// Names accepted for enumerated fields, with the numbers they stand for; enumeration also takes a
// bare number instead of a name.
const Names status_names = {{"valid", 1}, {"create-request", 2}, {"under-creation", 3}, {"invalid", 4}};
const Names seg_type_names = {{"fddi", 1}, {"ethernet", 2}, {"8025", 3}, {"atm", 4}, {"async", 5}, {"qxbus", 6}};
const Names flavor_names = {{"default", 1}, {"thinwire", 2}, {"imb", 3}, {"imb2", 4}};
const Names slot_oper_names = {
    {"up", 1}, {"disabled", 2}, {"insufficient-power", 3}, {"fatal-error", 4}, {"non-fatal-error", 5}};
const Names port_oper_names = {
    {"broken", 1}, {"unconfigured", 2}, {"configured", 3}, {"testing", 4}, {"connected", 5}};
const Names if_oper_names = {{"up", 1}, {"down", 2}, {"testing", 3}};
const Names rights_names = {{"read", 1}, {"read-write", 2}, {"trap", 3}, {"other", 4}};

// Reads typed fields out of JSON objects. Every failed check throws through fail, so a getter only
// ever returns a value that passed.
class Reader {
public:
    explicit Reader(std::string label) : its_label(std::move(label)) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const
    {
        // The message is the label, then the element's path when there is one, then the fault. An
        // empty `where`, as for top-level fields, drops the middle part and its colon.
        throw Scenario_Error(its_label + ": " + (where.empty() ? "" : where + ": ") + what);
    }

    // Returns the member and fails when it is absent. It checks no type; callers do that.
    const json& object(const json& parent, const char* key, const std::string& where) const
    {
        if (!parent.contains(key))
            fail(where, std::string("missing \"") + key + "\"");
        return parent[key];
    }

    // Returns null for an absent optional array, so callers can write if (const json* a = ...). A
    // member that is present but not an array fails whether or not it is required.
    const json* array(const json& parent, const char* key, const std::string& where, bool required) const
    {
        if (!parent.contains(key)) {
            if (required)
                fail(where, std::string("missing \"") + key + "\"");
            return nullptr;
        }
        const json& a = parent[key];
        if (!a.is_array())
            fail(where, std::string("\"") + key + "\" must be an array");
        return &a;
    }

    // Accepts only a non-negative integer within lo..hi; floats, strings and negative numbers fail
    // as not whole. With `def`, an absent key gives *def without a range check.
    uint32_t number(const json& obj, const char* key, const std::string& where, uint32_t lo, uint32_t hi,
                    const uint32_t* def = nullptr) const
    {
        if (!obj.contains(key)) {
            if (def)
                return *def;
            fail(where, std::string("missing \"") + key + "\"");
        }
        const json& v = obj[key];
        // nlohmann types a non-negative literal as unsigned and a negative one as integer, so the
        // second test admits a signed value only when it is still non-negative.
        if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
            fail(where, std::string("\"") + key + "\" must be a whole number");
        // Read as 64 bits so an oversized value is reported by the range test rather than wrapped;
        // for example, 5000000000 against hi 0xFFFFFFFF fails here.
        uint64_t n = v.get<uint64_t>();
        if (n < lo || n > hi)
            fail(where, std::string("\"") + key + "\" is " + std::to_string(n) + ", must be " +
                            std::to_string(lo) + " to " + std::to_string(hi));
        // The cast keeps the value, since n is at most hi.
        return static_cast<uint32_t>(n);
    }

    // Same as number, but a missing key gives `def`.
    uint32_t number_or(const json& obj, const char* key, const std::string& where, uint32_t lo, uint32_t hi,
                       uint32_t def) const
    {
        return number(obj, key, where, lo, hi, &def);
    }

    // A string of at most max_len bytes. An absent key gives `def`; with a null `def` the key is
    // required.
    std::string text(const json& obj, const char* key, const std::string& where, size_t max_len,
                     const char* def = nullptr) const
    {
        if (!obj.contains(key)) {
            if (def)
                return def;
            fail(where, std::string("missing \"") + key + "\"");
        }
        const json& v = obj[key];
        if (!v.is_string())
            fail(where, std::string("\"") + key + "\" must be a string");
        std::string s = v.get<std::string>();
        if (s.size() > max_len)
            fail(where, std::string("\"") + key + "\" is longer than " + std::to_string(max_len) + " characters");
        return s;
    }

    // An enumeration by its number or by its name.
    uint32_t enumeration(const json& obj, const char* key, const std::string& where, Names names,
                         const uint32_t* def = nullptr) const
    {
        // Only a missing key that has a default returns early; a missing key without one fails
        // inside object.
        if (!obj.contains(key) && def)
            return *def;
        const json& v = object(obj, key, where);
        if (v.is_string()) {
            // A name must match exactly: for status, "invalid" gives 4, while "Invalid" fails.
            for (const auto& [name, value] : names)
                if (v.get<std::string>() == name)
                    return value;
            // The failure message lists every accepted name, comma-separated, in the list's order.
            std::string all;
            for (const auto& [name, value] : names)
                all += std::string(all.empty() ? "" : ", ") + name;
            fail(where, std::string("\"") + key + "\" is \"" + v.get<std::string>() + "\", must be one of " + all);
        }
        // A number is only range-checked to 1..255, not against the names; for example, status 7
        // is accepted as 7.
        return number(obj, key, where, 1, 255);
    }

    uint32_t enumeration_or(const json& obj, const char* key, const std::string& where, Names names,
                            uint32_t def) const
    {
        return enumeration(obj, key, where, names, &def);
    }

private:
    std::string its_label;
};

// Builds the path element for item i of a named array, for example at("ports", 3) gives
// "ports[3]". Callers join such elements with dots.
std::string at(const char* array, size_t i)
{
    return std::string(array) + "[" + std::to_string(i) + "]";
}

// Matches the text against module_kind_text of each kind, so the accepted spellings are whatever
// that function returns. The failure message lists them separately.
Module_Kind parse_kind(const Reader& r, const std::string& s, const std::string& where)
{
    for (Module_Kind k : {Module_Kind::repeater, Module_Kind::muxswitch, Module_Kind::fp, Module_Kind::lanswitch,
                          Module_Kind::qxswitch, Module_Kind::other})
        if (s == module_kind_text(k))
            return k;
    r.fail(where, "\"kind\" is \"" + s + "\", must be repeater, muxswitch, fp, lanswitch, qxswitch or other");
}

// A missing frame_octets defaults to 512 only when fps is nonzero: {"fps": 10} gives 10 frames of
// 512 octets, while {} gives 0 and 0.
Traffic read_traffic(const Reader& r, const json& o, const std::string& where)
{
    Traffic t;
    t.fps = r.number_or(o, "fps", where, 0, 100000, 0);
    t.frame_octets = r.number_or(o, "frame_octets", where, 0, 65535, t.fps ? 512 : 0);
    return t;
}

// Reads one slot and stores it in hub.slots only after every check has passed. What a slot must or
// may list depends on its kind. Repeater, muxswitch and fp need ports, and lanswitch and qxswitch
// need interfaces. Only muxswitch and fp have internal LANs and assignments. A list given to a
// kind that has none fails.
void read_slot(const Reader& r, const json& o, const std::string& where, Hub& hub)
{
    if (!o.is_object())
        r.fail(where, "must be an object");
    Slot s;
    s.index = r.number(o, "slot", where, 1, 8);
    // Slot numbers must be unique in the chassis; the test runs against the slots read from
    // earlier array items.
    if (hub.slots.count(s.index))
        r.fail(where, "slot " + std::to_string(s.index) + " is listed twice");
    s.kind = parse_kind(r, r.text(o, "kind", where, 20), where);
    // At most 49 characters of dotted text, which oid_parse then turns into the module type.
    std::string type = r.text(o, "module_type", where, 49);
    if (!oid_parse(type, s.module_type))
        r.fail(where, "\"module_type\" is not a dotted object identifier: \"" + type + "\"");
    s.oper_status = r.enumeration_or(o, "oper_status", where, slot_oper_names, 1);
    // Without descr, the module's kind text is used.
    s.descr = r.text(o, "descr", where, 255, module_kind_text(s.kind));
    s.cfg_changes = r.number_or(o, "config_changes", where, 0, 0xFFFFFFFFu, 0);

    bool repeater_like =
        s.kind == Module_Kind::repeater || s.kind == Module_Kind::muxswitch || s.kind == Module_Kind::fp;
    bool port_switching = s.kind == Module_Kind::muxswitch || s.kind == Module_Kind::fp;
    bool lan_switch = s.kind == Module_Kind::lanswitch || s.kind == Module_Kind::qxswitch;
    // int_lans is read before the assignments, whose int_lan values are range-checked against it.
    // Other kinds do not set it here.
    if (port_switching)
        s.int_lans = r.number(o, "int_lans", where, 1, 12);

    // The list is required for repeater-like kinds, so an absent one fails there. For other kinds
    // the array is fetched only to reject it when present.
    if (const json* ports = r.array(o, "ports", where, repeater_like)) {
        if (!repeater_like)
            r.fail(where, "a " + std::string(module_kind_text(s.kind)) + " module has no \"ports\"");
        if (ports->empty() || ports->size() > 32)
            r.fail(where, "\"ports\" must hold 1 to 32 ports");
        for (size_t i = 0; i < ports->size(); ++i) {
            std::string w = where + "." + at("ports", i);
            const json& p = (*ports)[i];
            if (!p.is_object())
                r.fail(w, "must be an object");
            Front_Port fp;
            fp.name = r.text(p, "name", w, 80);
            // Only fp ports carry a second name, for the second port of the bank; for example,
            // name "A1" without name2 gives "A1 (2)".
            if (s.kind == Module_Kind::fp)
                fp.name2 = r.text(p, "name2", w, 80, (fp.name + " (2)").c_str());
            fp.traffic = read_traffic(r, p, w);
            s.ports.push_back(fp);
        }
    }
    if (const json* ifs = r.array(o, "interfaces", where, lan_switch)) {
        if (!lan_switch)
            r.fail(where, "a " + std::string(module_kind_text(s.kind)) + " module has no \"interfaces\"");
        if (ifs->empty() || ifs->size() > 50)
            r.fail(where, "\"interfaces\" must hold 1 to 50 interfaces");
        for (size_t i = 0; i < ifs->size(); ++i) {
            std::string w = where + "." + at("interfaces", i);
            const json& p = (*ifs)[i];
            if (!p.is_object())
                r.fail(w, "must be an object");
            Interface f;
            f.descr = r.text(p, "descr", w, 255);
            // Interface defaults are type 6, speed 10000000 and oper 1 (up in if_oper_names).
            f.type = r.number_or(p, "type", w, 1, 255, 6);
            f.speed = r.number_or(p, "speed", w, 0, 0xFFFFFFFFu, 10000000);
            f.oper = r.enumeration_or(p, "oper", w, if_oper_names, 1);
            f.traffic = read_traffic(r, p, w);
            s.ifs.push_back(f);
        }
    }
    // Assignments come after ports and int_lans because each row is checked against them: port
    // must be 1 to the number of ports, and int_lan must be 1 to int_lans. Row indexes must be
    // unique.
    if (const json* rows = r.array(o, "assignments", where, false)) {
        if (!port_switching)
            r.fail(where, "only a muxswitch or fp module has \"assignments\"");
        // Ports that already have a row whose status is valid.
        std::set<uint32_t> assigned;
        for (size_t i = 0; i < rows->size(); ++i) {
            std::string w = where + "." + at("assignments", i);
            const json& p = (*rows)[i];
            if (!p.is_object())
                r.fail(w, "must be an object");
            Assign_Row a;
            a.index = r.number(p, "index", w, 1, 255);
            a.con_grp = r.number(p, "port", w, 1, static_cast<uint32_t>(s.ports.size()));
            a.int_lan = r.number(p, "int_lan", w, 1, s.int_lans);
            a.es = r.enumeration_or(p, "status", w, status_names, ES_VALID);
            if (s.assign.count(a.index))
                r.fail(w, "assignment row " + std::to_string(a.index) + " is listed twice");
            // A port may have at most one valid row, and rows in other states do not claim their
            // port. For example, rows 1 and 2 both valid on port 3 fail at row 2, but if row 2 is
            // invalid it is kept.
            if (a.es == ES_VALID && !assigned.insert(a.con_grp).second)
                r.fail(w, "port " + std::to_string(a.con_grp) + " has two valid assignments");
            s.assign[a.index] = a;
        }
    }
    // The slot is moved into the map only at the end, so a later slot's duplicate test sees it.
    hub.slots[s.index] = std::move(s);
}

// Reads a chassis port, which must name a slot already read, so slots precede chassis_ports in
// parse_scenario. attach is a keyword, optionally followed by a number: none, thinwire, backplane
// (repeater slots only), intlan K (1 to the slot's int_lans) or interface N (1 to the slot's
// interface count).
void read_chas_port(const Reader& r, const json& o, const std::string& where, Hub& hub)
{
    if (!o.is_object())
        r.fail(where, "must be an object");
    Chas_Port p;
    p.index = r.number(o, "index", where, 1, 255);
    if (hub.chas_ports.count(p.index))
        r.fail(where, "chassis port " + std::to_string(p.index) + " is listed twice");
    p.slot = r.number(o, "slot", where, 1, 8);
    auto slot = hub.slots.find(p.slot);
    if (slot == hub.slots.end())
        r.fail(where, "slot " + std::to_string(p.slot) + " holds no module");
    p.type = r.enumeration_or(o, "type", where, seg_type_names, 2);
    p.st_sel = r.number_or(o, "st_sel", where, 0, 65535, 0);
    p.oper = r.enumeration_or(o, "oper", where, port_oper_names, 5);

    std::string attach = r.text(o, "attach", where, 40, "none");
    // The attach text is split on white space. The first word picks the kind, and for intlan and
    // interface the next token must parse as the number.
    std::istringstream in(attach);
    std::string word;
    in >> word;
    const Slot& s = slot->second;
    if (word == "none") {
        p.attach = Attach::none;
    } else if (word == "thinwire") {
        p.attach = Attach::thinwire;
    } else if (word == "backplane") {
        if (s.kind != Module_Kind::repeater)
            r.fail(where, "\"attach\": only a repeater has a backplane port");
        p.attach = Attach::backplane;
    } else if (word == "intlan" || word == "interface") {
        if (!(in >> p.attach_n))
            r.fail(where, "\"attach\": \"" + word + "\" needs a number");
        if (word == "intlan") {
            // An int_lans of 0 makes any intlan attach fail; for example, "intlan 3" on a slot
            // with int_lans 2 fails.
            if (s.int_lans == 0 || p.attach_n < 1 || p.attach_n > s.int_lans)
                r.fail(where, "\"attach\": slot " + std::to_string(p.slot) + " has no internal LAN " +
                                  std::to_string(p.attach_n));
            p.attach = Attach::intlan;
        } else {
            if (p.attach_n < 1 || p.attach_n > s.ifs.size())
                r.fail(where, "\"attach\": slot " + std::to_string(p.slot) + " has no interface " +
                                  std::to_string(p.attach_n));
            p.attach = Attach::interface;
        }
    } else {
        // An empty attach text leaves word empty and also ends here.
        r.fail(where, "\"attach\" is \"" + attach +
                          "\", must be none, thinwire, backplane, intlan K or interface N");
    }
    hub.chas_ports[p.index] = p;
}

// Reads a connection row. Its segment and chassis port must already be read, so segments and
// chassis_ports precede connections.
void read_connection(const Reader& r, const json& o, const std::string& where, Hub& hub)
{
    if (!o.is_object())
        r.fail(where, "must be an object");
    Conn_Row c;
    c.index = r.number(o, "index", where, 1, 255);
    if (hub.conns.count(c.index))
        r.fail(where, "connection row " + std::to_string(c.index) + " is listed twice");
    c.segment = r.number(o, "segment", where, 1, 32);
    if (!hub.segments.count(c.segment))
        r.fail(where, "segment " + std::to_string(c.segment) + " is not in \"segments\"");
    c.port = r.number(o, "port", where, 1, 255);
    if (!hub.chas_ports.count(c.port))
        r.fail(where, "chassis port " + std::to_string(c.port) + " is not in \"chassis_ports\"");
    // next_port defaults to 255.
    c.next_port = r.number_or(o, "next_port", where, 0, 255, 255);
    c.es = r.enumeration_or(o, "status", where, status_names, ES_VALID);
    // A valid row with next_port 255 is rejected when chas_port_segment returns nonzero for its
    // port. This row is not yet in hub.conns when that is asked.
    if (c.es == ES_VALID && c.next_port == 255 && chas_port_segment(hub, c.port) != 0)
        r.fail(where, "chassis port " + std::to_string(c.port) + " is connected twice");
    hub.conns[c.index] = c;
}

// Entities are keyed by the pair of slot and index, checked by a scan over those already read.
// Slot 0 is allowed.
void read_entity(const Reader& r, const json& o, const std::string& where, Hub& hub)
{
    if (!o.is_object())
        r.fail(where, "must be an object");
    Entity e;
    e.slot = r.number(o, "slot", where, 0, 255);
    e.index = r.number(o, "index", where, 1, 255);
    for (const Entity& x : hub.entities)
        if (x.slot == e.slot && x.index == e.index)
            r.fail(where, "entity " + std::to_string(e.slot) + "." + std::to_string(e.index) + " is listed twice");
    // At most 15 characters, the length of the longest dotted IPv4 text.
    std::string ip = r.text(o, "ip", where, 15);
    if (ip == "hub") {
        e.ip_is_hub = true;
    } else {
        in_addr a{};
        // inet_pton returns 1 only for a well-formed dotted quad. The address is then stored in
        // host order.
        if (inet_pton(AF_INET, ip.c_str(), &a) != 1)
            r.fail(where, "\"ip\" is \"" + ip + "\", must be \"hub\" or a dotted IPv4 address");
        e.ip = ntohl(a.s_addr);
    }
    // The community may be left out only for an entity on the hub's own address, where it defaults
    // to empty. Any other entity must give one.
    e.community = r.text(o, "community", where, 256, e.ip_is_hub ? "" : nullptr);
    // rights defaults to 2 (read-write in rights_names), and access defaults to 3.
    e.rights = r.enumeration_or(o, "rights", where, rights_names, 2);
    e.access = r.number_or(o, "access", where, 0, 0xFFFF, 3);
    hub.entities.push_back(e);
}

} // namespace

// label begins every message and is also the default hub name.
Hub parse_scenario(const std::string& text, const std::string& label)
{
    Reader r(label);
    json doc;
    // A syntax error from the JSON parser becomes a Scenario_Error carrying the parser's own text.
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        r.fail("", std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object())
        r.fail("", "the top level must be an object");

    Hub hub;
    // Any other json::exception raised while reading, such as a failed conversion, also becomes a
    // Scenario_Error. Scenario_Errors from fail are not json exceptions and pass through
    // unchanged.
    try {
        hub.name = r.text(doc, "name", "", 64, label.c_str());
        hub.description = r.text(doc, "description", "", 1000, "");
        // The community defaults to "public", but an explicitly empty one is rejected.
        hub.community = r.text(doc, "community", "", 256, "public");
        if (hub.community.empty())
            r.fail("", "\"community\" must not be empty");
        hub.sys_descr = r.text(doc, "sys_descr", "", 255, "Veltrax hub emulator");
        hub.sys_contact = r.text(doc, "sys_contact", "", 255, "");
        hub.sys_location = r.text(doc, "sys_location", "", 255, "");
        // counter_start and the two change counters accept the whole 32-bit range and default to
        // 0.
        hub.counter_start = r.number_or(doc, "counter_start", "", 0, 0xFFFFFFFFu, 0);
        hub.population_changes = r.number_or(doc, "population_changes", "", 0, 0xFFFFFFFFu, 0);
        hub.conn_changes = r.number_or(doc, "conn_changes", "", 0, 0xFFFFFFFFu, 0);

        // segments is required, so array either fails or returns non-null; an empty array is
        // accepted.
        const json& segs = *r.array(doc, "segments", "", true);
        for (size_t i = 0; i < segs.size(); ++i) {
            std::string w = at("segments", i);
            const json& o = segs[i];
            if (!o.is_object())
                r.fail(w, "must be an object");
            Segment g;
            g.index = r.number(o, "index", w, 1, 32);
            if (hub.segments.count(g.index))
                r.fail(w, "segment " + std::to_string(g.index) + " is listed twice");
            g.name = r.text(o, "name", w, 32);
            g.type = r.enumeration_or(o, "type", w, seg_type_names, 2);
            // The JSON field is "subtype" but the value is stored in st_sel; 0 means no subtype.
            g.st_sel = r.number_or(o, "subtype", w, 0, 65535, 0);
            g.es = r.enumeration_or(o, "status", w, status_names, ES_VALID);
            hub.segments[g.index] = g;
        }
        // subtypes is optional; without it, any segment that names a subtype fails the check
        // below.
        if (const json* sts = r.array(doc, "subtypes", "", false)) {
            for (size_t i = 0; i < sts->size(); ++i) {
                std::string w = at("subtypes", i);
                const json& o = (*sts)[i];
                if (!o.is_object())
                    r.fail(w, "must be an object");
                Seg_Subtype st;
                st.index = r.number(o, "index", w, 1, 255);
                if (hub.subtypes.count(st.index))
                    r.fail(w, "subtype " + std::to_string(st.index) + " is listed twice");
                // flavor has no default, so a subtype without one fails.
                st.flavor = r.enumeration(o, "flavor", w, flavor_names);
                st.speed = r.number_or(o, "speed", w, 0, 0xFFFFFFFFu, 10000);
                st.es = r.enumeration_or(o, "status", w, status_names, ES_VALID);
                hub.subtypes[st.index] = st;
            }
        }
        // Checked after both lists are read, so a segment may name a subtype listed later in the
        // file. A segment naming subtype 4 with no subtype 4 listed fails.
        for (const auto& [ix, g] : hub.segments)
            if (g.st_sel != 0 && !hub.subtypes.count(g.st_sel))
                r.fail("segments", "segment " + std::to_string(ix) + " names subtype " + std::to_string(g.st_sel) +
                                       ", which is not in \"subtypes\"");

        // slots is required, like segments; the three lists after it are optional, and each is
        // checked against the ones read before it.
        const json& slots = *r.array(doc, "slots", "", true);
        for (size_t i = 0; i < slots.size(); ++i)
            read_slot(r, slots[i], at("slots", i), hub);
        if (const json* a = r.array(doc, "chassis_ports", "", false))
            for (size_t i = 0; i < a->size(); ++i)
                read_chas_port(r, (*a)[i], at("chassis_ports", i), hub);
        if (const json* a = r.array(doc, "connections", "", false))
            for (size_t i = 0; i < a->size(); ++i)
                read_connection(r, (*a)[i], at("connections", i), hub);
        if (const json* a = r.array(doc, "entities", "", false))
            for (size_t i = 0; i < a->size(); ++i)
                read_entity(r, (*a)[i], at("entities", i), hub);
    } catch (const json::exception& e) {
        r.fail("", e.what());
    }
    return hub;
}

// Reads the whole file in binary mode and parses it with the path as label, so every message
// starts with the path.
Hub load_scenario(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Scenario_Error(path + ": cannot open the file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw Scenario_Error(path + ": cannot read the file");
    return parse_scenario(text.str(), path);
}

} // namespace hubsim
