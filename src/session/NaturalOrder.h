// The order in which an operator expects names in a list: runs of digits
// compare by their value, so "Segment 2" comes before "Segment 10" and
// "hub9" before "hub10"; everything else compares character by character.
#pragma once
#include <string_view>

// A strict weak order. Runs of equal value ("07" and "7") tie on the value
// and are then told apart by their length, so no two different texts are
// equivalent.
bool NaturalLess(std::string_view a, std::string_view b);
