// Which segments a hub offers for balancing, and what is said about the
// others. A retrieved segment is offered when the hub reports it LB_OK (an
// Ethernet segment that a LAN switch port measures). A stored choice for a
// segment the hub does not offer can never be honoured: the sheet shows such
// a segment without letting it be chosen, and a session reports a choice
// made for one (in an older record, or by hand) when it opens.
#pragma once
#include <string>
#include <vector>

#include "model/records.h"

// The tooltip of a segment the sheet shows but does not let be chosen.
inline constexpr const char* kSegmentNotOfferedTip = "The hub does not offer this segment for balancing.";

// "Segment 7" for a segment named "7"; a name that already begins with the
// word ("Segment 19", "segment 4") as it is.
std::string SegmentLabel(const std::string& name);

// A new agent's record made from a retrieval: a named segment the hub
// reports without offering it (EXCLUDED there; the ThinWire segment, never
// listed, aside) is stored UNSUPPORTED, which the sheet shows as not to be
// chosen.
void MarkSegmentsNotOffered(Session_Data* retrieved);

// The names of the stored segments chosen to take part (LB_OK) that no
// segment of `retrieved` offers under the same name, in segment order.
// `retrieved` is the hub as retrieved, before the choices are merged in.
std::vector<std::string> ChosenSegmentsNotOffered(const Session_Data& stored, const Session_Data& retrieved);

// One line per segment: "Segment 15 is not offered for balancing by the
// hub and does not take part."
std::string SegmentsNotOfferedText(const std::vector<std::string>& names);
