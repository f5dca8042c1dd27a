// What the pages of the "Agent Configuration" sheet show and store, on the
// sheet's private copy of an agent record. Widget-free: a front end puts
// these values into its controls and hands the controls' contents back.
//
// The copy may come from the agents file, so every text is read bounded,
// port counts are capped to the array and floats that are not numbers show
// as 0: nothing read here can overflow or index past a record.
#pragma once
#include <string>
#include <vector>

#include "model/records.h"

// ---- page "Agent" ----

// Whole seconds, as in "Add Agent": a stored 15 s is shown and kept as 15.
constexpr int SHEET_TIMEOUT_MIN = 1;
constexpr int SHEET_TIMEOUT_MAX = 20;
constexpr int SHEET_RETRIES_MIN = 1;
constexpr int SHEET_RETRIES_MAX = 5;

struct AgentPageValues {
    std::string name;      // at most 32 characters
    std::string ip_addr;   // at most 15
    std::string comm_str;  // at most 32
    int timeout = SHEET_TIMEOUT_MIN;  // seconds (stored milliseconds / 1000)
    int retries = SHEET_RETRIES_MIN;
};

// Positions outside the controls' ranges are brought into them.
AgentPageValues LoadAgentPage(const Agent_Config& agent);
// Texts are cut to their fields (never inside a UTF-8 character); the
// timeout is stored as seconds x 1000.
void StoreAgentPage(const AgentPageValues& values, Agent_Config& agent);

// ---- page "Settings" ----

// The fields in the order their ranges are checked.
enum class SettingsField { PollFreq, MovesPerCycle, PortHiLoad, PortLoLoad, SegHiLoad, SegLoLoad, PurgeInterval };
constexpr int SETTINGS_FIELD_COUNT = 7;

struct SettingsRange {
    int low;
    int high;
};
// Poll interval and purge interval are 8-bit fields of the record: their
// ranges stop at 255 so that nothing typed is silently cut when stored.
SettingsRange SettingsFieldRange(SettingsField field);

struct SettingsPageValues {
    int value[SETTINGS_FIELD_COUNT] = {};  // indexed by SettingsField
    int syncDatabase = 0;                  // carried through unchanged
    int& operator[](SettingsField f) { return value[static_cast<int>(f)]; }
    int operator[](SettingsField f) const { return value[static_cast<int>(f)]; }
};

SettingsPageValues LoadSettingsPage(const Agent_Config& agent);

// One number field: its text read as a whole number (blanks and a sign
// allowed) within `range`. "" when it is, with the number in `value`;
// otherwise the text that refuses it: "Please enter an integer between 1
// and 255." with the field's range.
std::string CheckNumberField(const std::string& text, SettingsRange range, int* value);

struct SettingsCheck {
    bool ok = true;
    SettingsField field = SettingsField::PollFreq;  // the field to focus when refused
    std::string message;                            // the text to show when refused
};

// Thresholds that contradict each other: a low mark not below its high
// mark, for the ports or for the segments (the algorithm would then
// recommend moves that make the balance worse). The sheet's message for the
// first contradiction ("Port low load must be less than port high load"),
// "" when there is none.
std::string ThresholdOrderText(float portHigh, float portLow, float segHigh, float segLow);

// Reads the seven field texts (indexed by SettingsField) as whole numbers
// and checks them in field order, then the port loads and the segment loads
// against each other.
// On success `values` holds the numbers (syncDatabase is left alone).
SettingsCheck CheckSettingsPage(const std::string (&texts)[SETTINGS_FIELD_COUNT], SettingsPageValues& values);
// Stores checked values: moves into both move counts, the loads as floats.
void StoreSettingsPage(const SettingsPageValues& values, Agent_Config& agent);

// ---- page "Participants" ----

struct SlotCheckState {
    bool enabled = false;
    bool checked = false;
};

struct ParticipantPageValues {
    std::vector<std::string> nonParticipating;  // sorted (NaturalLess), no duplicates
    std::vector<std::string> participating;     // sorted (NaturalLess), no duplicates
    // Named segments the hub does not offer (UNSUPPORTED): shown among the
    // non-participating ones, not to be chosen (SegmentOffer.h).
    std::vector<std::string> notOffered;
    SlotCheckState slot[MAX_SLOTS + 1];          // [0] unused
    // The notices of modules reported BAD and of switches without an
    // address, in slot order: shown and written to the master log.
    std::vector<std::string> notices;
};

ParticipantPageValues LoadParticipantPage(const Agent_Config& agent);
// Segments take part by name as the two lists say; 12 or more on the right
// leave no room for the ThinWire segment. Slots with an enabled box take
// part when checked. Only what the page listed or enabled is changed.
void StoreParticipantPage(const std::vector<std::string>& nonParticipating,
                          const std::vector<std::string>& participating,
                          const SlotCheckState (&slots)[MAX_SLOTS + 1], Agent_Config& agent);

// Slot box `slot` clicked: the copy changes at once and so do the slot
// pages. `removed` are the pages to take out, then `added` the pages to
// append, so that the pages stay in slot order.
struct SlotPageChange {
    std::vector<int> removed;
    std::vector<int> added;
};
SlotPageChange ToggleSlotCheck(Agent_Config& agent, int slot, bool checked);

// The slots whose pages the sheet starts with: those taking part, in order
// (a module the sheet cannot balance never has a page).
std::vector<int> InitialSlotPages(const Agent_Config& agent);

// ---- slot pages ----

std::string SlotPageTitle(int slot);  // "Slot %d"

struct SlotPageValues {
    std::string module;                         // "%s, %d ports"
    std::vector<std::string> nonParticipating;  // "%2d: %s", sorted
    std::vector<std::string> participating;
};

SlotPageValues LoadSlotPage(const Agent_Config& agent, int slot);
// Every port of the slot takes part exactly when its entry is in
// `participating`.
void StoreSlotPage(const std::vector<std::string>& participating, int slot, Agent_Config& agent);
