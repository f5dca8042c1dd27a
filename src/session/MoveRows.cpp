/*
 * Turns a session and a sample into rows of recommended moves, and recorded moves into history
 * rows. Segment names go through stored_seg and stored_text, so numbers out of range give empty
 * names and names are read bounded.
 */
#include "session/MoveRows.h"

#include "session/RecordText.h"

static std::string SegmentName(const Session_Data& session, uint8_t seg) {
    const int n = stored_seg(seg);
    return n ? stored_text(session.seg[n].name) : std::string();
}

std::vector<ConfirmMoveRow> ConfirmMoveRows(const Session_Data& session, const Load_Data& sample) {
    std::vector<ConfirmMoveRow> rows;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = session.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port) {
            if (m.port[port].state != LB_OK) continue;
            const Load_Port& lp = sample.module[slot].port[port];
            // A new segment of 0 means no move is recommended. A non-zero number out of range
            // still gives a row, with an empty target name.
            if (lp.new_seg == 0) continue;
            rows.push_back({std::to_string(slot), std::to_string(port), SegmentName(session, lp.curr_seg),
                            SegmentName(session, lp.new_seg)});
        }
    }
    return rows;
}

std::vector<PastMoveRow> PastMoveRows(const std::vector<std::unique_ptr<CMove>>& moves, size_t since) {
    std::vector<PastMoveRow> rows;
    for (size_t i = since; i < moves.size(); ++i) {
        // Null entries are skipped, and a `since` at or past the end gives no rows.
        if (!moves[i]) continue;
        rows.push_back({MoveRowTexts(*moves[i]), moves[i]->m_loadNumber, moves[i]->m_dataFile});
    }
    return rows;
}
