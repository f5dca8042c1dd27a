// A hub configuration retrieved again: the operator's stored choices merged
// into the fresh retrieval, and the differences from what was known before,
// for the log and the operator. Shared by the hub document (a session that
// retrieves its hub again) and vxctl's "agents retrieve".
#pragma once
#include <string>
#include <vector>

#include "model/records.h"

// Each fresh segment that may take part takes the state of the stored
// segment of the same name (EXCLUDED when none has it); each fresh LB_OK
// module takes the stored module's state and, when the module type and port
// count are unchanged, its ports' states; a module that no longer matches
// becomes EXCLUDED and its message ("Module in slot %d does not match
// configuration, excluding.") is added to `messages`. Elements the hub does
// not offer keep their retrieved state. The stored record may come from a
// file: its names are read bounded.
void MergeStoredChoices(Session_Data* fresh, const Session_Data& stored, std::vector<std::string>* messages);

// One line per difference between two configurations of one hub: segments
// (name, participation), modules (type, port count, participation) and the
// participation of the ports of modules that take part in both. Empty when
// nothing of that changed.
std::vector<std::string> ConfigDifferences(const Session_Data& before, const Session_Data& after);
