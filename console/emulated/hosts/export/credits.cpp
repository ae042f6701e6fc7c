/*
 * Builds the credit strings; the identification text is taken by its array's size, not up to a
 * terminator.
 */
#include "console/emulated/hosts/export/credits.h"

#include "identify/identify.h"

namespace exporter {

std::string SoftwareName() {
    return std::string(kIdentificationText, sizeof kIdentificationText) + " (mireway-export)";
}

std::string SceneTitle(const std::string& scene) { return "mireway board ad - " + scene; }

}  // namespace exporter
