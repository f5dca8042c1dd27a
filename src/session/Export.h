// Comma-separated export of every sample of a data file: a header naming the
// participating slots' ports and the participating segments, then one line
// per sample, oldest first. Fields that hold a comma, a quote or a line break
// are quoted with quotes doubled; all other output is byte for byte the plain
// format, so existing readers of the file keep working.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "model/records.h"

// Reads sample n (1 = oldest); false on a failed read.
using LoadReader = std::function<bool(uint32_t n, Load_Data* out)>;
// Reads up to `count` samples from sample `first` on into out[0..count), in
// order; returns how many it read (fewer on a failed read).
using LoadBlockReader = std::function<uint32_t(uint32_t first, uint32_t count, Load_Data* out)>;

std::string CsvField(const std::string& text);
// Appends ",%6.2f" of `load`, byte for byte as printf writes it.
void AppendLoadField(std::string& out, float load);
std::string FormatExportHeader(const Session_Data& session);
std::string FormatExportLine(const Session_Data& session, const Load_Data& load);

// Writes the header and samples 1..count to `path` through a temporary file
// renamed over the target. Returns false with *error set on a failed read or
// write; a failed read never repeats the previous line. Samples are read and
// text is written in large blocks.
bool ExportSamples(const Session_Data& session, uint32_t count, const LoadBlockReader& read,
                   const std::string& path, std::string* error);
// The same with samples read one at a time.
bool ExportSamples(const Session_Data& session, uint32_t count, const LoadReader& read,
                   const std::string& path, std::string* error);
