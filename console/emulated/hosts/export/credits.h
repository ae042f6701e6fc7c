// Who and what every file names in its notes: the SAUCE record and comment
// of the ANSI art, the PNGs' text chunks.
#pragma once

#include <string>

namespace exporter {

constexpr char kArtAuthor[] = "korvath";
constexpr char kArtGroup[] = "mireway";
// The board the show advertises, as its closing line gives it.
constexpr char kBoardName[] = "mireway";
constexpr char kBoardNumber[] = "0105 550100";

// "mireway board ad 1.0 (mireway-export)": the program's own identification
// text, and the exporter that wrote the file.
std::string SoftwareName();

// A scene's title in every file: "mireway board ad - panel".
std::string SceneTitle(const std::string& scene);

}  // namespace exporter
