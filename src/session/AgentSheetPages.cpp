/*
 * Converts between stored Agent_Config records and the values shown on the agent sheet's pages:
 * agent, settings, participants and one page per slot. Each Load* function turns record fields
 * into displayable values, clamping them or zeroing them where needed. CheckSettingsPage validates
 * the typed texts before StoreSettingsPage writes anything back. Segments and ports are matched
 * between page lists and records by their displayed text. ToggleSlotCheck tells the sheet which
 * slot pages to remove and add so that pages stay in slot order.
 */
#include "session/AgentSheetPages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mgmt/mod_info.h"
#include "session/NaturalOrder.h"
#include "session/RecordText.h"

namespace {

template <size_t N>
void PutText(char (&field)[N], const std::string& text, size_t limit) {
    // The length is capped by the text, the caller's limit and the field size minus one. Because
    // the field is zeroed first, it always keeps a terminator.
    size_t len = std::min({text.size(), limit, N - 1});
    // Cutting inside a UTF-8 sequence would leave half a character in a
    // name that becomes a file name.
    if (len < text.size())
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    // Zeroing the whole field first means bytes from a longer previous value never remain after
    // the new text.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), len);
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// A stored threshold shown as a whole number, truncated toward zero. A file
// can hold any bit pattern: one that is no number or far out of range
// shows as 0 rather than making the conversion undefined.
int WholeLoad(float v) {
    // Converting a float outside int's range to int is undefined, so such values are rejected
    // before the cast.
    if (!std::isfinite(v) || v > 1.0e6f || v < -1.0e6f) return 0;
    return static_cast<int>(v);
}

// Blanks, an optional sign, digits, blanks: anything else is no number.
// Large values saturate, so they are simply out of range.
bool ReadNumber(const std::string& text, int* out) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min(v * 10 + (text[i] - '0'), 1000000000LL);
    // A sign with no digits after it, or blanks only, is refused.
    if (i == digits) return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Trailing non-blank characters, as in "12a", make the text no number.
    if (i != text.size()) return false;
    *out = static_cast<int>(negative ? -v : v);
    return true;
}

bool Listable(const Hub_Segment& seg) {
    const std::string name = stored_text(seg.name);
    return !name.empty() && name != "Thinwire";
}

void AddOnce(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

bool Holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool SupportedSlot(const Hub_Module& m) { return module_isa_repeater(m.mod_type) || module_isa_muxswitch(m.mod_type); }

// A slot has a page while it takes part. A module the sheet cannot balance
// gets none even when a stored record says it takes part: its box is
// disabled, so nothing could ever take that page away again.
bool HasSlotPage(const Hub_Module& m) { return m.state == LB_OK && SupportedSlot(m); }

std::string PortEntry(int port, const Hub_Port& p) {
    char buf[96];
    // The two-wide number makes plain string order match port order up to 99: " 3" sorts before
    // "12" because a blank sorts below '1'. StoreSlotPage rebuilds this same text to find each
    // port in the participating list.
    std::snprintf(buf, sizeof buf, "%2d: %s", port, stored_text(p.name).c_str());
    return buf;
}

bool ValidSlot(int slot) { return slot >= 1 && slot <= MAX_SLOTS; }

}  // namespace

AgentPageValues LoadAgentPage(const Agent_Config& agent) {
    AgentPageValues v;
    v.name = stored_text(agent.name);
    v.ip_addr = stored_text(agent.config.agent.ip_addr);
    v.comm_str = stored_text(agent.config.agent.comm_str);
    // Milliseconds are stored and whole seconds are shown: 5000 shows as 5, while 500 truncates to
    // 0 and is then raised to SHEET_TIMEOUT_MIN.
    v.timeout = Clamp(agent.config.agent.timeout / 1000, SHEET_TIMEOUT_MIN, SHEET_TIMEOUT_MAX);
    v.retries = Clamp(agent.config.agent.retries, SHEET_RETRIES_MIN, SHEET_RETRIES_MAX);
    return v;
}

void StoreAgentPage(const AgentPageValues& values, Agent_Config& agent) {
    PutText(agent.name, values.name, 32);
    PutText(agent.config.agent.ip_addr, values.ip_addr, 15);
    PutText(agent.config.agent.comm_str, values.comm_str, 32);
    agent.config.agent.timeout =
        static_cast<uint16_t>(Clamp(values.timeout, SHEET_TIMEOUT_MIN, SHEET_TIMEOUT_MAX) * 1000);
    agent.config.agent.retries = static_cast<uint8_t>(Clamp(values.retries, SHEET_RETRIES_MIN, SHEET_RETRIES_MAX));
}

SettingsRange SettingsFieldRange(SettingsField field) {
    switch (field) {
    case SettingsField::PollFreq: return {1, 255};
    case SettingsField::MovesPerCycle: return {1, 10};
    case SettingsField::PurgeInterval: return {0, 255};
    // The four load fields accept 1 to 100, inside the (0, 100] that AgentRepair accepts for
    // thresholds. Only the purge interval may be 0.
    default: return {1, 100};
    }
}

SettingsPageValues LoadSettingsPage(const Agent_Config& agent) {
    const Session_Data& s = agent.config;
    SettingsPageValues v;
    v[SettingsField::PollFreq] = s.settings.polling_interval;
    v[SettingsField::MovesPerCycle] = s.settings.moves_per_cycle;
    v[SettingsField::PortHiLoad] = WholeLoad(s.metrics.portHighLoad);
    v[SettingsField::PortLoLoad] = WholeLoad(s.metrics.portLowLoad);
    v[SettingsField::SegHiLoad] = WholeLoad(s.metrics.lanHighUtil);
    v[SettingsField::SegLoLoad] = WholeLoad(s.metrics.lanLowUtil);
    v[SettingsField::PurgeInterval] = s.metrics.filePurgeInterval;
    v.syncDatabase = s.metrics.syncToDatabase;
    return v;
}

std::string CheckNumberField(const std::string& text, SettingsRange range, int* value) {
    int n = 0;
    if (!ReadNumber(text, &n) || n < range.low || n > range.high)
        return "Please enter an integer between " + std::to_string(range.low) + " and " + std::to_string(range.high) +
               ".";
    *value = n;
    return {};
}

SettingsCheck CheckSettingsPage(const std::string (&texts)[SETTINGS_FIELD_COUNT], SettingsPageValues& values) {
    // All work is done on a copy, so a refusal leaves `values` untouched. `values` is replaced
    // only after every field and both threshold orders pass.
    SettingsPageValues read = values;
    for (int i = 0; i < SETTINGS_FIELD_COUNT; ++i) {
        const auto field = static_cast<SettingsField>(i);
        // Fields are checked in enum order, and the first bad one is returned so the caller can
        // focus it.
        std::string refusal = CheckNumberField(texts[i], SettingsFieldRange(field), &read.value[i]);
        if (!refusal.empty()) {
            SettingsCheck refused;
            refused.ok = false;
            refused.field = field;
            refused.message = std::move(refusal);
            return refused;
        }
    }
    const std::string order =
        ThresholdOrderText(static_cast<float>(read[SettingsField::PortHiLoad]),
                           static_cast<float>(read[SettingsField::PortLoLoad]),
                           static_cast<float>(read[SettingsField::SegHiLoad]),
                           static_cast<float>(read[SettingsField::SegLoLoad]));
    if (!order.empty()) {
        SettingsCheck refused;
        refused.ok = false;
        // The focus follows ThresholdOrderText's order: if the port pair is reversed, the port low
        // field gets it; otherwise the segment pair is at fault.
        refused.field = read[SettingsField::PortHiLoad] <= read[SettingsField::PortLoLoad] ? SettingsField::PortLoLoad
                                                                                          : SettingsField::SegLoLoad;
        refused.message = order;
        return refused;
    }
    values = read;
    return {};
}

std::string ThresholdOrderText(float portHigh, float portLow, float segHigh, float segLow) {
    // Negated tests: a NaN from a file contradicts everything.
    if (!(portLow < portHigh)) return "Port low load must be less than port high load";
    if (!(segLow < segHigh)) return "Segment low load must be less than segment high load";
    return "";
}

void StoreSettingsPage(const SettingsPageValues& v, Agent_Config& agent) {
    Session_Data& s = agent.config;
    s.settings.polling_interval = static_cast<uint8_t>(v[SettingsField::PollFreq]);
    s.settings.moves_per_cycle = static_cast<uint8_t>(v[SettingsField::MovesPerCycle]);
    // maxMoves always follows moves_per_cycle, keeping both within the 1 to 10 range that
    // AgentRepair requires.
    s.settings.maxMoves = static_cast<uint8_t>(v[SettingsField::MovesPerCycle]);
    s.metrics.portHighLoad = static_cast<float>(v[SettingsField::PortHiLoad]);
    s.metrics.portLowLoad = static_cast<float>(v[SettingsField::PortLoLoad]);
    s.metrics.lanHighUtil = static_cast<float>(v[SettingsField::SegHiLoad]);
    s.metrics.lanLowUtil = static_cast<float>(v[SettingsField::SegLoLoad]);
    s.metrics.filePurgeInterval = static_cast<uint8_t>(v[SettingsField::PurgeInterval]);
    s.metrics.syncToDatabase = static_cast<uint8_t>(v.syncDatabase);
}

ParticipantPageValues LoadParticipantPage(const Agent_Config& agent) {
    const Session_Data& s = agent.config;
    ParticipantPageValues v;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        if (!Listable(s.seg[seg])) continue;
        const std::string name = stored_text(s.seg[seg].name);
        // Several segment numbers can share one name. The page shows each name once, and
        // StoreParticipantPage applies the choice to every segment that carries it.
        if (s.seg[seg].state == LB_OK) AddOnce(v.participating, name);
        else if (s.seg[seg].state == EXCLUDED) AddOnce(v.nonParticipating, name);
        else if (s.seg[seg].state == UNSUPPORTED) AddOnce(v.notOffered, name);
    }
    std::sort(v.participating.begin(), v.participating.end(), NaturalLess);
    std::sort(v.nonParticipating.begin(), v.nonParticipating.end(), NaturalLess);
    // A name that can be chosen under one segment number is offered.
    std::erase_if(v.notOffered, [&v](const std::string& name) {
        return Holds(v.participating, name) || Holds(v.nonParticipating, name);
    });
    std::sort(v.notOffered.begin(), v.notOffered.end(), NaturalLess);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        char text[80];
        if (m.state == LB_BAD) {
            std::snprintf(text, sizeof text, "The module in slot %d has reported its state as BAD.", slot);
            v.notices.push_back(text);
        } else if (m.state == NO_IP) {
            std::snprintf(text, sizeof text, "The switch in slot %d has no IP address assigned.", slot);
            v.notices.push_back(text);
        }
        if (SupportedSlot(m)) {
            // Only LB_OK and EXCLUDED modules get a usable box. A supported module in any other
            // state, such as LB_BAD or NO_IP, shows a disabled box.
            v.slot[slot].enabled = m.state == LB_OK || m.state == EXCLUDED;
            v.slot[slot].checked = m.state == LB_OK;
        }
    }
    return v;
}

void StoreParticipantPage(const std::vector<std::string>& nonParticipating,
                          const std::vector<std::string>& participating,
                          const SlotCheckState (&slots)[MAX_SLOTS + 1], Agent_Config& agent) {
    Session_Data& s = agent.config;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        Hub_Segment& g = s.seg[seg];
        // Only segments the page could list: a segment that does not exist or
        // cannot be balanced must not start taking part because another one
        // carries the same name.
        if (!Listable(g) || (g.state != LB_OK && g.state != EXCLUDED)) continue;
        const std::string name = stored_text(g.name);
        if (Holds(participating, name)) g.state = LB_OK;
        else if (Holds(nonParticipating, name)) g.state = EXCLUDED;
    }
    // When twelve or more names take part, every segment named "Thinwire" is marked UNSUPPORTED,
    // whatever its number or state.
    if (participating.size() >= 12)
        for (int seg = 1; seg <= MAX_SEGS; ++seg)
            if (stored_text(s.seg[seg].name) == "Thinwire") s.seg[seg].state = UNSUPPORTED;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (slots[slot].enabled) s.module[slot].state = slots[slot].checked ? LB_OK : EXCLUDED;
}

SlotPageChange ToggleSlotCheck(Agent_Config& agent, int slot, bool checked) {
    SlotPageChange change;
    if (!ValidSlot(slot)) return change;
    Hub_Module* module = agent.config.module;
    // Unchecking a slot removes only that slot's own page; later pages stay where they are.
    if (!checked) {
        module[slot].state = EXCLUDED;
        change.removed.push_back(slot);
        return change;
    }
    // Pages after this slot are removed and then added back behind the new one, which keeps sheet
    // order by slot. For example, with pages for slots 2 and 5, checking 3 gives removed [5] and
    // added [3, 5].
    for (int later = slot + 1; later <= MAX_SLOTS; ++later)
        if (HasSlotPage(module[later])) change.removed.push_back(later);
    module[slot].state = LB_OK;
    for (int s = slot; s <= MAX_SLOTS; ++s)
        if (HasSlotPage(module[s])) change.added.push_back(s);
    return change;
}

std::vector<int> InitialSlotPages(const Agent_Config& agent) {
    std::vector<int> slots;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (HasSlotPage(agent.config.module[slot])) slots.push_back(slot);
    return slots;
}

std::string SlotPageTitle(int slot) { return "Slot " + std::to_string(slot); }

SlotPageValues LoadSlotPage(const Agent_Config& agent, int slot) {
    SlotPageValues v;
    if (!ValidSlot(slot)) return v;
    const Hub_Module& m = agent.config.module[slot];
    const int ports = stored_num_ports(m);
    v.module = std::string(module_name(m.mod_type)) + ", " + std::to_string(ports) + " ports";
    for (int port = 1; port <= ports; ++port) {
        const std::string entry = PortEntry(port, m.port[port]);
        // Every state other than EXCLUDED is listed as participating.
        if (m.port[port].state == EXCLUDED) AddOnce(v.nonParticipating, entry);
        else AddOnce(v.participating, entry);
    }
    std::sort(v.participating.begin(), v.participating.end());
    std::sort(v.nonParticipating.begin(), v.nonParticipating.end());
    return v;
}

void StoreSlotPage(const std::vector<std::string>& participating, int slot, Agent_Config& agent) {
    if (!ValidSlot(slot)) return;
    Hub_Module& m = agent.config.module[slot];
    const int ports = stored_num_ports(m);
    for (int port = 1; port <= ports; ++port)
        m.port[port].state = Holds(participating, PortEntry(port, m.port[port])) ? LB_OK : EXCLUDED;
}
