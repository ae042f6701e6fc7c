// index.html: everything inline, so that it plays from a file as from a web
// site, with no other request.
#include <stdio.h>

#include "console/emulated/hosts/export/player_assets.h"
#include "console/emulated/hosts/export/web_files.h"

namespace exporter {
namespace {

std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                               uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 | static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += kDigits[(group >> 6) & 63];
        out += kDigits[group & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                               (two ? uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 : 0);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += two ? kDigits[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

const char kPageStyle[] =
    "html,body{margin:0;height:100%;background:#000}\n"
    "body{display:flex;align-items:center;justify-content:center}\n"
    "#show{width:min(100vw,960px)}\n";

// The player stops at the marker, where the show waits for its key; the
// visitor's key, click or tap goes on from the moment the key was pressed.
const char kPageScriptHead[] =
    "(function () {\n"
    "  var keyAt = ";
const char kPageScriptMiddle[] =
    ";\n"
    "  var player = AsciinemaPlayer.create(\"data:text/plain;base64,";
const char kPageScriptTail[] =
    "\", document.getElementById(\"show\"),\n"
    "      {autoPlay: true, pauseOnMarkers: true, fit: \"width\", controls: false});\n"
    "  var waiting = false;\n"
    "  player.addEventListener(\"marker\", function () { waiting = true; });\n"
    "  function goOn() {\n"
    "    if (!waiting) return;\n"
    "    waiting = false;\n"
    "    Promise.resolve(player.seek(keyAt)).then(function () { return player.play(); });\n"
    "  }\n"
    "  document.addEventListener(\"keydown\", goOn);\n"
    "  document.addEventListener(\"pointerdown\", goOn);\n"
    "  window.mirewayPlayer = player;\n"
    "})();\n";

}  // namespace

std::string WebPage(const std::string& cast, const Recording& recording) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>mireway board ad</title>\n<style>\n";
    page += PlayerStyle();
    page += kPageStyle;
    page += "</style>\n</head>\n<body>\n<div id=\"show\"></div>\n<script>\n";
    page += PlayerScript();
    page += "\n</script>\n<script>\n";
    page += kPageScriptHead;
    page += SecondsText(recording.key_us);
    page += kPageScriptMiddle;
    page += Base64(cast);
    page += kPageScriptTail;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace exporter
