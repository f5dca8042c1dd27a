// The texts of the agent list's tree for one agent: its name as the root,
// then its address, its participating segments and its participating slots
// with their participating ports. Stored records are read through the
// bounded readers: a text without terminator or a port count past the
// array shows what fits.
#pragma once
#include <string>
#include <vector>

#include "model/records.h"

struct AgentTreeNode {
    std::string text;
    std::vector<AgentTreeNode> children;
};

AgentTreeNode AgentTreeItems(const Agent_Config& agent);

// Where a root named `name` goes among roots sorted by name (NaturalLess:
// "hub2" before "hub10"): after every root whose text is not greater.
size_t AgentTreeInsertPosition(const std::vector<std::string>& roots, const std::string& name);
