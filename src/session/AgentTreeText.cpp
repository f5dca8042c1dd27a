/*
 * Builds the agent list's tree texts from one agent record and finds where a new root goes among
 * sorted roots. AgentTreeItems reads names, address and community through the stored_ bounded
 * readers and keeps only segments, slots and ports whose state is LB_OK. AgentTreeInsertPosition
 * scans the roots linearly with NaturalLess.
 */
#include "session/AgentTreeText.h"

#include <algorithm>
#include <cstdio>

#include "session/NaturalOrder.h"
#include "session/RecordText.h"

AgentTreeNode AgentTreeItems(const Agent_Config& agent) {
    const Session_Data& s = agent.config;
    AgentTreeNode root{stored_text(agent.name), {}};
    root.children.push_back(
        {"Agent: " + stored_text(s.agent.ip_addr) + " " + stored_text(s.agent.comm_str), {}});
    AgentTreeNode segments{"Segments:", {}};
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (s.seg[seg].state == LB_OK) segments.children.push_back({stored_text(s.seg[seg].name), {}});
    root.children.push_back(std::move(segments));
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        const int ports = stored_num_ports(m);
        AgentTreeNode node;
        for (int port = 1; port <= ports; ++port) {
            if (m.port[port].state != LB_OK) continue;
            node.children.push_back({std::to_string(port) + " " + stored_text(m.port[port].name), {}});
        }
        char text[64];
        // The first count is the ports found LB_OK within the bounded port count; the second is
        // the stored num_ports as it stands, so a slot-2 module with 8 ports and 3 taking part
        // reads "Slot 2, 3 of 8 ports:".
        std::snprintf(text, sizeof text, "Slot %d, %d of %d ports:", slot,
                      static_cast<int>(node.children.size()), static_cast<int>(m.num_ports));
        node.text = text;
        root.children.push_back(std::move(node));
    }
    return root;
}

size_t AgentTreeInsertPosition(const std::vector<std::string>& roots, const std::string& name) {
    size_t pos = 0;
    while (pos < roots.size() && !NaturalLess(name, roots[pos])) ++pos;
    return pos;
}
