/*
 * Decides by segment name which segments a hub offers for balancing, and words the report for
 * stored choices it does not offer. MarkSegmentsNotOffered rewrites a retrieval in place.
 * ChosenSegmentsNotOffered compares the stored choices with a retrieval taken before merging, and
 * its names feed SegmentsNotOfferedText, which labels each one through SegmentLabel.
 */
#include "session/SegmentOffer.h"

#include <cctype>

#include "session/RecordText.h"

namespace {

constexpr const char* kThinwire = "Thinwire";

}  // namespace

std::string SegmentLabel(const std::string& name) {
    // "Segment 19", "segment 4", "Segment" itself; not "Segmented LAN".
    static constexpr char kWord[] = "segment";
    constexpr size_t n = sizeof kWord - 1;
    bool says = name.size() >= n;
    for (size_t i = 0; says && i < n; ++i) says = std::tolower(static_cast<unsigned char>(name[i])) == kWord[i];
    // A leading word counts only when the name ends there or a non-letter follows it. "Segment 19"
    // and "segment" stay as they are, while "Segmented LAN" becomes "Segment Segmented LAN".
    if (says && (name.size() == n || !std::isalpha(static_cast<unsigned char>(name[n])))) return name;
    return "Segment " + name;
}

void MarkSegmentsNotOffered(Session_Data* retrieved) {
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        Hub_Segment& s = retrieved->seg[seg];
        const std::string name = stored_text(s.name);
        if (s.state == EXCLUDED && !name.empty() && name != kThinwire) s.state = UNSUPPORTED;
    }
}

std::vector<std::string> ChosenSegmentsNotOffered(const Session_Data& stored, const Session_Data& retrieved) {
    std::vector<std::string> names;
    for (int k = 1; k <= MAX_SEGS; ++k) {
        if (stored.seg[k].state != LB_OK) continue;
        const std::string name = stored_text(stored.seg[k].name);
        if (name.empty()) continue;
        bool offered = false;
        // The match is by exact name, not by index, so a choice still counts as offered when the
        // hub lists that name at another segment number.
        for (int seg = 1; seg <= MAX_SEGS && !offered; ++seg)
            offered = retrieved.seg[seg].state == LB_OK && stored_text(retrieved.seg[seg].name) == name;
        if (!offered) names.push_back(name);
    }
    return names;
}

std::string SegmentsNotOfferedText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += '\n';
        text += SegmentLabel(name) + " is not offered for balancing by the hub and does not take part.";
    }
    return text;
}
