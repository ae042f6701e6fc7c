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

// The screen fills what the window leaves above the bar, at the font's own
// aspect (8x16-pixel cells, 640:400), never clipped or scrolled: its font
// size is what makes 80 cells (40 em) fit the width and 25 rows (25 em) the
// height. Hinting would round each cell's width to whole pixels, so that
// 80 of them no longer make 40 em; geometric precision keeps them exact.
// The font has one weight: bright colours come as colours, no bold faked.
const char kPageStyle[] =
    "html,body{margin:0;background:#000}\n"
    "body{height:100vh;height:100dvh;overflow:hidden;display:flex;flex-direction:column}\n"
    "[hidden]{display:none!important}\n"
    "#show{flex:1 1 0;min-height:0;display:flex;align-items:center;justify-content:center;"
    "font-size:min(2.5vw,calc((100vh - 28px) / 25));font-size:min(2.5vw,calc((100dvh - 28px) / 25))}\n"
    "#show div.ap-wrapper{height:auto}\n"
    "#show div.ap-player{font-size:inherit;border-radius:0}\n"
    "#show div.ap-term{border-width:0;text-rendering:geometricPrecision}\n"
    "#show pre.ap-term-text .ap-bold{font-weight:normal}\n"
    "#bar{flex:0 0 28px;display:flex;align-items:center;gap:8px;padding:0 8px;color:#aaa;"
    "font:16px/1 mireway-vga,monospace;white-space:nowrap;overflow:hidden}\n"
    "#again{font:inherit;color:#fff;background:#000;border:1px solid #aaa;padding:2px 6px}\n"
    "#again:focus-visible{outline:2px solid #ff5;outline-offset:1px}\n"
    "#credit{margin-left:auto;font:10px/1.2 sans-serif;color:#777;overflow:hidden;text-overflow:ellipsis}\n"
    "#credit a{color:#999}\n"
    "#still{display:block;width:100vw;height:100vh;object-fit:contain;image-rendering:pixelated}\n";

// The font's credit, as its copyright file asks: author, licence, source.
const char kFontCredit[] =
    "<span id=\"credit\">Font <a href=\"https://int10h.org/oldschool-pc-fonts/\">Px IBM VGA8</a> "
    "&copy; 2015-2016 VileR, <a href=\"https://creativecommons.org/licenses/by-sa/4.0/\">CC BY-SA 4.0</a></span>";

// Only the show's keys: any key, click or tap goes on at the panel, and one
// typed ahead goes on the moment the panel is complete, as the PC's
// keyboard buffer does; the player's own keys (pause, seek, full screen)
// never see an event, and its text is taken out of the tab order.
const char kPageScriptHead[] =
    "(function () {\n"
    "  var keyAt = ";
const char kPageScriptMiddle[] =
    ";\n"
    "  var cast = \"data:text/plain;base64,";
const char kPageScriptTail[] =
    "\";\n"
    "  var show = document.getElementById(\"show\"), bar = document.getElementById(\"bar\");\n"
    "  var hint = document.getElementById(\"hint\"), again = document.getElementById(\"again\");\n"
    "  var player = null, waiting = false, typedAhead = false, past = false;\n"
    "  new MutationObserver(function () {\n"
    "    show.querySelectorAll(\"[tabindex]\").forEach(function (e) { e.tabIndex = -1; });\n"
    "  }).observe(show, {childList: true, subtree: true});\n"
    "  function goOn() {\n"
    "    waiting = false;\n"
    "    past = true;\n"
    "    hint.hidden = true;\n"
    "    Promise.resolve(player.seek(keyAt)).then(function () { return player.play(); });\n"
    "  }\n"
    "  function start() {\n"
    "    if (player) player.dispose();\n"
    "    waiting = typedAhead = past = false;\n"
    "    hint.hidden = again.hidden = true;\n"
    "    player = AsciinemaPlayer.create(cast, show, {autoPlay: true, pauseOnMarkers: true, fit: false,\n"
    "        controls: false, terminalFontFamily: \"mireway-vga, monospace\", terminalLineHeight: 1});\n"
    "    player.addEventListener(\"marker\", function () {\n"
    "      if (past) return;\n"
    "      if (typedAhead) goOn();\n"
    "      else { waiting = true; hint.hidden = false; }\n"
    "    });\n"
    "    player.addEventListener(\"ended\", function () { again.hidden = false; });\n"
    "    window.mirewayPlayer = player;\n"
    "  }\n"
    "  function press() {\n"
    "    if (waiting) goOn();\n"
    "    else if (!past) typedAhead = true;\n"
    "  }\n"
    "  var scrolls = [\" \", \"ArrowUp\", \"ArrowDown\", \"ArrowLeft\", \"ArrowRight\", \"PageUp\", \"PageDown\",\n"
    "      \"Home\", \"End\"];\n"
    "  var modifiers = [\"Shift\", \"Control\", \"Alt\", \"AltGraph\", \"Meta\", \"CapsLock\", \"NumLock\"];\n"
    "  window.addEventListener(\"keydown\", function (e) {\n"
    "    e.stopPropagation();\n"
    "    if (e.target === again || e.key === \"Tab\") return;\n"
    "    if (scrolls.indexOf(e.key) >= 0) e.preventDefault();\n"
    "    if (e.repeat || e.ctrlKey || e.altKey || e.metaKey || modifiers.indexOf(e.key) >= 0) return;\n"
    "    press();\n"
    "  }, true);\n"
    "  window.addEventListener(\"pointerdown\", function (e) {\n"
    "    if (bar.contains(e.target)) return;\n"
    "    e.stopPropagation();\n"
    "    press();\n"
    "  }, true);\n"
    "  window.addEventListener(\"click\", function (e) { if (!bar.contains(e.target)) e.stopPropagation(); }, true);\n"
    "  again.addEventListener(\"click\", start);\n"
    "  document.fonts.load(\"16px mireway-vga\").then(start, start);\n"
    "})();\n";

const char kDescription[] = "An ad for mireway, a dial-up board: 0105 550100, as a PC shows it in colour text.";

}  // namespace

std::string WebPage(const std::string& cast, const Recording& recording, const std::string& page_font,
                    const std::string& panel_png) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>mireway board ad</title>\n";
    page += std::string("<meta name=\"description\" content=\"") + kDescription + "\">\n";
    // What a site shows for a link to the page; og:image is panel.png
    // beside the page, as the export writes it.
    page +=
        "<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:title\" content=\"mireway board ad\">\n";
    page += std::string("<meta property=\"og:description\" content=\"") + kDescription + "\">\n";
    page +=
        "<meta property=\"og:image\" content=\"panel.png\">\n<meta property=\"og:image:type\" content=\"image/png\">\n"
        "<meta property=\"og:image:width\" content=\"720\">\n<meta property=\"og:image:height\" content=\"400\">\n"
        "<meta property=\"og:image:alt\" content=\"The ad panel of the mireway board\">\n"
        "<meta name=\"twitter:card\" content=\"summary_large_image\">\n<style>\n";
    page += "@font-face{font-family:mireway-vga;src:url(data:font/ttf;base64,";
    page += Base64(page_font);
    page += ") format(\"truetype\")}\n";
    page += PlayerStyle();
    page += kPageStyle;
    page += "</style>\n<noscript><style>#show,#bar{display:none}</style></noscript>\n</head>\n<body>\n";
    page +=
        "<div id=\"show\" role=\"img\" aria-label=\"The mireway board ad on an 80 by 25 colour text screen\"></div>\n";
    page += "<div id=\"bar\"><span id=\"hint\" hidden>press any key</span>";
    page += "<button id=\"again\" type=\"button\" hidden>play again</button>";
    page += kFontCredit;
    page +=
        "</div>\n<noscript><img id=\"still\" alt=\"The ad panel of the mireway board\" src=\"data:image/png;base64,";
    page += Base64(panel_png);
    page += "\"></noscript>\n<script>\n";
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
