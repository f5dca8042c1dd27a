// The product's version, the same in every program: the About box and the
// `--version` of veltrax, vxctl and the tools.
#pragma once

inline constexpr const char* kProductVersion = "V1.0-A";

// The version and the build it came from: "V1.0-A (build 0.1.0)", the
// build being the project's version in CMake.
const char* ProductVersionLine();
