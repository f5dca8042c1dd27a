// The product's version, the same in every program: the About box and the
// `--version` of veltrax, vxctl and the tools. The top CMakeLists.txt holds
// it; the packages' version is derived from it there.
#pragma once

// "V1.0-A".
extern const char kProductVersion[];

// The version and the build it came from: "V1.0-A (build 1.0.0)", the
// build being the project's version in CMake.
const char* ProductVersionLine();
