// Writing the export's files into its folder: each whole file under a
// temporary name first, then renamed over the old one, so that a reader
// never sees one half-written and a failed export leaves the old ones.
#pragma once

#include <string>
#include <vector>

namespace exporter {

struct OutputFile {
    std::string name;
    std::string bytes;
};

// Creates `directory` (and its parents) if missing. False, with `error`
// saying why, when any file cannot be written: then none was replaced (a
// rename that fails after others leaves the rest as they were).
bool WriteFiles(const std::string& directory, const std::vector<OutputFile>& files, std::string& error);

}  // namespace exporter
