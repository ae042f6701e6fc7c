// What the player's tests on a pseudo-terminal check against: the emulated
// PC's own screens under the virtual host (the terminal must show exactly
// what the one screen model holds), the terminal as found, and the common
// start at the panel.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <ostream>
#include <string>

#include "console/emulated/machine/machine.h"
#include "pty_session.h"

namespace playercheck {

struct ModelScreen {
    emu::Cell text[emu::kRows][emu::kColumns];
    emu::Rgb6 colours[16];
};

// The panel as the emulated PC shows it while waiting for the key, and the
// closing screen after a key there.
const ModelScreen& PanelModel();
const ModelScreen& ClosingModel();

// The VGA's 6-bit DAC values on an 8-bit display: 63 must be full white.
inline int Widen(int v) { return (v << 2) | (v >> 4); }

// Every cell of the model within the terminal, character and RGB; a blank
// cell's foreground cannot be seen, so only its background counts.
void ExpectScreenShows(pty::Session& session, const ModelScreen& model, int rows, int columns);
void ExpectSettingsRestored(pty::Session& session);
void ExpectCursor(pty::Session& session, int row, int column, bool visible);

// Back at the panel after a stop: the whole panel shown, the terminal raw
// again; a key then plays the show to its exact closing screen, the
// terminal left as found.
void ExpectPanelAgainThenTheShowToItsEnd(pty::Session& session);

// The player started on a fresh pseudo-terminal and timed from the moment
// its start-up queries are seen to the moment the credit scene stands;
// false if either did not come.
struct StartTimes {
    uint64_t queries_seen_ms;  // farterm::NowMs() then
    uint64_t credit_after_ms;
};
bool StartAndTimeTheCredit(pty::Session& session, const pty::Options& options, StartTimes& times);

std::string ReadFile(const std::string& path);
std::string TempPath(const char* name);

// Generous: the show itself takes about nine seconds, and sanitizers and a
// busy machine slow the start.
constexpr int kShowTimeoutMs = 40000;
constexpr int kSceneTimeoutMs = 15000;

constexpr char kPanelLastRow[] = "`--------//";

// A light default background as a terminal reports it (black text on
// white), for pty::Options::default_background.
constexpr char kWhiteBackground[] = "rgb:ffff/ffff/ffff";

// The common start: the player on a fresh pseudo-terminal, waited for
// until the ad panel is complete and its last frame has been drawn.
const pty::Options& DefaultOptions();

template <typename Base = testing::Test>
class PlayerFixture : public Base {
  protected:
    void StartAtPanel() { StartAtPanel(DefaultOptions()); }
    void StartAtPanel(const pty::Options& options) {
        pty::Start(session, options);
        ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs))
            << farterm::RowText(session, 20);
        farterm::WaitForQuiet(session, 30, 1000);
    }

    pty::Session session;
};

using AtThePanel = PlayerFixture<>;

// Parameterised cases named by their `name` in test listings and failures,
// instead of their bytes: CaseName() names them, and with
// `using playercheck::PrintTo` beside the case they print so.
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
        return case_info.param.name;
    }
};

}  // namespace playercheck
