// The object identifiers the emulated agents answer under.
#pragma once

#include "ber.h"

namespace hubsim {

// Prefixes the agents' entries are named under: an entry's name is one of these followed by column
// and instance terms.
inline const Oid SYS = {1, 3, 6, 1, 2, 1, 1};
inline const Oid CHAS = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 1, 1, 1};
// CHAS with three more terms; row columns and indexes are appended to it, as to PCOM_ASSIGN_ENTRY,
// which is PCOM with two more.
inline const Oid CHAS_CONN_ENTRY = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 1, 1, 1, 5, 3, 1};
inline const Oid ERPTR = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 5, 1, 1, 1};
inline const Oid RPTR_GROUP_ENTRY = {1, 3, 6, 1, 2, 1, 22, 2, 2, 1, 1};
inline const Oid RPTR_PORT_ENTRY = {1, 3, 6, 1, 2, 1, 22, 2, 3, 1, 1};
inline const Oid PCOM = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 2, 10};
inline const Oid PCOM_ASSIGN_ENTRY = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 2, 10, 9, 1};
inline const Oid IF_MIB = {1, 3, 6, 1, 2, 1, 2};
inline const Oid CHASSIS_OBJECT_ID = {1, 3, 6, 1, 4, 1, 36, 2, 15, 1, 1};

} // namespace hubsim
