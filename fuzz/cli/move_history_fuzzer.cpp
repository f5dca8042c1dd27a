// Any bytes as a move history (.mov) printed by `vxctl moves`: one line out
// for each line in, and nothing a terminal would act on (a crafted history
// cleared the screen and retitled the window when printed raw).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/move_text.h"
#include "cli/text_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::istringstream in(file);
    const std::string out = MoveHistoryText(in);
    size_t lines_in = 0, lines_out = 0;
    for (char c : file) lines_in += c == '\n';
    if (!file.empty() && file.back() != '\n') ++lines_in;
    // Between the tabs and line ends nothing is left to escape: no control
    // character, C1 or octet that is not UTF-8.
    size_t start = 0;
    for (size_t i = 0; i <= out.size(); ++i) {
        if (i < out.size() && out[i] != '\n' && out[i] != '\t') continue;
        const std::string_view piece(out.data() + start, i - start);
        if (EscapeText(piece) != piece) __builtin_trap();
        lines_out += i < out.size() && out[i] == '\n';
        start = i + 1;
    }
    if (lines_in != lines_out) __builtin_trap();
    return 0;
}
