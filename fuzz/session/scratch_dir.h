// A private directory for the files a fuzz input is written to, with
// everything in it removed when the fuzzer ends.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

struct Scratch_Dir {
    std::string dir;
    explicit Scratch_Dir(const std::string& prefix) {
        std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(tmpl.data())) dir = tmpl;
    }
    // Writes the input as the file `name` in the directory; its path.
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
        const std::string path = dir + "/" + name;
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path;
    }
    ~Scratch_Dir() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};
