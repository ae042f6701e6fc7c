// Writing the export's files into its folder all or nothing: every file is
// written and synced under a name no one can guess before the first is
// renamed over its old one, so a reader never sees one half-written and a
// failed export leaves the folder as it was.
#pragma once

#include <string>
#include <vector>

namespace exporter {

struct OutputFile {
    std::string name;
    std::string bytes;
};

// Creates `directory` (and its parents) if missing. False, with `error`
// naming the file and the reason, when any file cannot be written: then
// none was replaced, nothing temporary is left, and the folders it made are
// gone. Only a rename failing after the first (the folder changed under it
// during the renames) leaves some files new and the rest old. A stop signal
// caught (see stop_signals.h) before the renames ends it the same way, with
// StopSignal() set; one that comes during them waits until they are done.
bool WriteFiles(const std::string& directory, const std::vector<OutputFile>& files, std::string& error);

}  // namespace exporter
