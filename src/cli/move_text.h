// `vxctl moves`: a move history (.mov) as the operator reads it. The file
// is text the sessions write, but whoever can write the directory can
// write it too: a crafted history cleared the screen and retitled the
// terminal when printed raw.
#pragma once
#include <istream>
#include <string>

// Every line of `in`, each ended by '\n', its control characters and
// octets that are not UTF-8 escaped (\x1b) except the tabs between its
// columns; a CR before the line's end is dropped. Any octets are taken.
std::string MoveHistoryText(std::istream& in);
