// index.html: everything inline, so that it plays from a file as from a web
// site, with no other request: the frames, the glyphs, the script, the
// bar's font and the still for browsers without scripts.
#include <stdio.h>

#include "console/emulated/hosts/export/page_parts.h"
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

// The screen is the script's canvas, placed on whole device pixels; the
// bar under it wraps on a narrow window. The hint and the replay button
// share one place that is always kept, so the screen's size never changes
// when one of them comes. Text only screen readers get is kept in view of
// nothing (the usual clip, not display:none, which would hide it from them).
const char kPageStyle[] =
    "html,body{margin:0;background:#000}\n"
    "body{height:100vh;height:100dvh;overflow:hidden;display:flex;flex-direction:column}\n"
    "[hidden]{display:none!important}\n"
    "main{flex:1 1 0;min-height:0;display:flex;flex-direction:column}\n"
    "#show{flex:1 1 0;min-height:0;position:relative;overflow:hidden}\n"
    "#screen{position:absolute;display:block}\n"
    ".unseen{position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;overflow:hidden;"
    "clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap}\n"
    "#bar{flex:0 0 auto;min-height:28px;box-sizing:border-box;display:flex;flex-wrap:wrap;align-items:center;"
    "gap:2px 8px;padding:3px 8px;color:#aaa;font:16px/1 mireway-vga,monospace}\n"
    "#controls{display:grid}\n"
    "#controls>*{grid-area:1/1;justify-self:start}\n"
    "#controls>[hidden]{display:block!important;visibility:hidden}\n"
    "#bar button{font:inherit;color:#fff;background:#000;border:1px solid #aaa;padding:2px 6px;cursor:pointer}\n"
    "#bar #hint{color:#aaa;border-color:#000}\n"
    ":focus-visible{outline:2px solid #ff5;outline-offset:2px}\n"
    "#credit{margin:0 0 0 auto;padding:2px 0;font:10px/1.2 sans-serif;color:#999}\n"
    "#credit a{color:#bbb}\n"
    "#still{display:block;width:100%;height:100%;object-fit:contain}\n"
    // Shrunk, a pixelated picture drops whole rows of pixels, and with them
    // the frame's dashes: it is pixelated only where it is drawn larger.
    "@media (min-width:720px) and (min-height:400px){#still{image-rendering:pixelated}}\n";

// The font's credit, as its copyright file asks: author, licence, source.
const char kFontCredit[] =
    "<p id=\"credit\">Font <a href=\"https://int10h.org/oldschool-pc-fonts/\">Px IBM VGA8</a> "
    "&copy; 2015-2016 VileR, <a href=\"https://creativecommons.org/licenses/by-sa/4.0/\">CC BY-SA 4.0</a></p>";

// A JavaScript string literal that is safe inside a <script> element.
std::string ScriptString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char kDescription[] = "An ad for mireway, a dial-up board: 0105 550100, as a PC shows it in colour text.";
const char kStillText[] = "The ad panel of the mireway board, 0105 550100";

}  // namespace

std::string WebPage(const Recording& recording, const std::string& page_font, const Font& page_glyphs,
                    const std::string& panel_png) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>mireway board ad</title>\n"
        // Named, so that no browser asks the site for /favicon.ico.
        "<link rel=\"icon\" href=\"data:,\">\n";
    page += std::string("<meta name=\"description\" content=\"") + kDescription + "\">\n";
    // What a site shows for a link to the page; og:image is panel.png
    // beside the page, as the export writes it.
    page +=
        "<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:title\" content=\"mireway board ad\">\n";
    page += std::string("<meta property=\"og:description\" content=\"") + kDescription + "\">\n";
    page += std::string(
                "<meta property=\"og:image\" content=\"panel.png\">\n<meta property=\"og:image:type\" "
                "content=\"image/png\">\n"
                "<meta property=\"og:image:width\" content=\"720\">\n<meta property=\"og:image:height\" "
                "content=\"400\">\n"
                "<meta property=\"og:image:alt\" content=\"") +
            kStillText + "\">\n<meta name=\"twitter:card\" content=\"summary_large_image\">\n<style>\n";
    page += "@font-face{font-family:mireway-vga;src:url(data:font/ttf;base64,";
    page += Base64(page_font);
    page += ") format(\"truetype\")}\n";
    page += kPageStyle;
    page += "</style>\n<noscript><style>#show,#bar{display:none}</style></noscript>\n</head>\n<body>\n<main>\n";
    page += "<h1 class=\"unseen\">mireway board ad</h1>\n";
    // The screen is a picture of the text the live region says.
    page += "<div id=\"show\"><canvas id=\"screen\" aria-hidden=\"true\"></canvas></div>\n";
    page += "<div id=\"said\" class=\"unseen\" aria-live=\"polite\"></div>\n";
    page += std::string("<noscript><img id=\"still\" alt=\"") + kStillText + "\" src=\"data:image/png;base64,";
    page += Base64(panel_png);
    page += "\"></noscript>\n</main>\n<footer id=\"bar\"><div id=\"controls\">";
    page += "<button id=\"hint\" type=\"button\" hidden>press any key</button>";
    page += "<button id=\"again\" type=\"button\" hidden>play again</button></div>";
    page += kFontCredit;
    page += "</footer>\n<script>\n(function () {\n  var kShow = \"";
    page += Base64(PageFrames(recording));
    page += "\";\n  var kGlyphs = \"";
    page += Base64(PageGlyphs(page_glyphs));
    page += "\";\n  var kKeyWaitUs = " + std::to_string(recording.key_wait_us);
    page += ", kKeyUs = " + std::to_string(recording.key_us);
    page += ", kEndUs = " + std::to_string(recording.end_us) + ";\n  var kScenes = [";
    for (int scene = 0; scene < kSceneCount; ++scene) {
        const SceneWords words = SceneText(recording, static_cast<Scene>(scene));
        page += (scene ? ", [" : "[") + std::to_string(words.stands_us) + ", " + ScriptString(words.text) + "]";
    }
    page += "];\n";
    page += kPageScript;
    page += "})();\n</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace exporter
