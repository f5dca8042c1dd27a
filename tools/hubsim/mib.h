// The MIB views of one chassis: for the chassis agent and for the module in
// each slot, every object the agent answers, in identifier order. Each view
// is built once, when the emulator starts; a request costs a lookup.
//
// Values that move on their own (the clock, the traffic and change counters,
// the columns of the rows sets write) are not stored: such an entry names
// where its value is read, and the value is read when a request reaches the
// entry. Only a set that creates or removes rows changes a view's shape, and
// then only that table's rows are made again, in place.
//
// An entry keeps its name in a fixed array of 16-bit terms. Chassis made
// from one scenario share their views until a set changes a view's rows:
// that chassis then gets a copy of that one view (copy on write), so a
// thousand chassis cost one set of views plus their own hubs.
#pragma once

#include "ber.h"
#include "hub.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hubsim {

// The longest name an agent answers: an entity or erptr port column with
// its two instance terms (19).
constexpr size_t MIB_NAME_TERMS = 20;

// Where an entry's value comes from when a request reads it.
enum class Mib_Source : uint8_t {
    fixed,               // the entry's own value
    up_time,             // sysUpTime now
    population_changes,  // chasPopulationChgs
    conn_changes,        // chasConnChanges
    port_last_change,    // chasPortLastChange
    conn_column,         // column `column` of chasConnTable row `key`
    cfg_changes,         // pcomConTotalCfgChgs of the view's slot
    assign_column,       // column `column` of pcomConAssignTable row `key` of the view's slot
    port_frames,         // repeater port counters of front port `key` (0-based); `column` 0: the
    port_octets,         //   whole port, 1 and 2: the first and second port of an FP bank
    group_frames,        // repeater group `key` counters
    group_octets,
    if_in_octets,        // interface `key` (ifIndex) counters
    if_in_ucast,
    if_in_nucast,
    if_out_octets,
    if_out_ucast,
    if_out_nucast,
    entity_ip,           // chasEntIpAddress of entity `key` (its position in the hub's list)
};

struct Mib_Entry {
    uint16_t name[MIB_NAME_TERMS];
    uint8_t name_len = 0;
    uint8_t tag = TAG_NULL;
    Mib_Source source = Mib_Source::fixed;
    uint8_t column = 0;
    uint32_t key = 0;  // row, port, group or interface of a source
    uint32_t num = 0;  // a fixed number, or the index of a fixed text or identifier
};

class Mib_View {
public:
    Mib_View() = default;
    Mib_View(const Hub& hub, const View& view);

    // Makes again the rows of the table that sets create and remove rows in
    // (chasConnTable for the chassis, pcomConAssignTable for a slot).
    void update_rows(const Hub& hub);

    // The entry of exactly `name` / the first entry after it; null if none.
    const Mib_Entry* find(const Oid& name) const;
    const Mib_Entry* next(const Oid& name) const;

    Oid name_of(const Mib_Entry& e) const;
    Value value_of(const Mib_Entry& e, const Hub& hub, uint64_t now) const;

    size_t size() const { return its_entries.size(); }

private:
    View its_view;
    std::vector<Mib_Entry> its_entries;    // in identifier order
    std::vector<std::string> its_texts;    // fixed OCTET STRING values
    std::vector<Oid> its_oids;             // fixed OBJECT IDENTIFIER values
};

// Every view of one chassis: the chassis agent's and each occupied slot's.
// A copy shares the views with the original; the views hold nothing of the
// hub they were built from that differs between chassis of one scenario.
// Single-threaded, as the agent loop.
class Hub_Mib {
public:
    Hub_Mib() = default;
    explicit Hub_Mib(const Hub& hub);
    // Null for a slot without a module.
    const Mib_View* view(const View& v) const;
    // Mib_View::update_rows on this chassis' own copy of the view, made
    // first while another chassis shares it.
    void update_rows(const View& v, const Hub& hub);

private:
    using View_Ptr = std::shared_ptr<Mib_View>;
    View_Ptr its_chassis;
    std::map<uint32_t, View_Ptr> its_slots;
};

} // namespace hubsim
