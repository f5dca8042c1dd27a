// vx-bench-data-file PATH SAMPLES: writes the full hub's data file of the
// export's figures (full_hub_file.h).
#include <cstdio>
#include <cstdlib>

#include "full_hub_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vx-bench-data-file PATH SAMPLES\n");
        return 2;
    }
    if (!write_full_hub_file(argv[1], static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
