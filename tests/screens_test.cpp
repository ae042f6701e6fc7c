// Every scene against its golden screen, every cell's character and attribute
// and the cursor, taken at the scene's own wait.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "harness.h"

namespace {

using emu::WaitKind;

struct SceneShots {
    std::map<int, test::Screen> at_millisecond_wait;  // by the wait's number, from 1
    test::Screen at_key_wait;
    test::Screen at_exit;
    vhost::Outcome outcome;
};

SceneShots PlayAndShoot(vhost::Options options) {
    SceneShots shots;
    int millisecond_waits = 0;
    options.on_wait = [&](WaitKind kind, uint64_t, uint64_t) {
        if (kind == WaitKind::kMilliseconds) shots.at_millisecond_wait[++millisecond_waits] = test::CurrentScreen();
        if (kind == WaitKind::kKey) shots.at_key_wait = test::CurrentScreen();
    };
    shots.outcome = vhost::Run(options);
    shots.at_exit = test::CurrentScreen();
    return shots;
}

vhost::Options KeyWhileThePanelWaits() {
    vhost::Options options;
    options.keys.push_back({10'000'000, vhost::kKeySpace});
    return options;
}

TEST(Scenes, EachSceneMatchesItsGoldenScreen) {
    const SceneShots shots = PlayAndShoot(KeyWhileThePanelWaits());
    ASSERT_EQ(0, shots.outcome.exit_code);
    test::ExpectScreen(test::GoldenScreen("credit"), shots.at_millisecond_wait.at(1), "credit scene");
    test::ExpectScreen(test::GoldenScreen("panel"), shots.at_key_wait, "ad panel at its key wait");
    test::ExpectScreen(test::GoldenScreen("name"), shots.at_millisecond_wait.at(3), "name scene");
    test::ExpectScreen(test::GoldenScreen("number"), shots.at_millisecond_wait.at(5), "number scene");
    test::ExpectScreen(test::GoldenScreen("closing"), shots.at_exit, "closing screen");
}

TEST(Scenes, TheBlankHoldsBetweenScenesShowAnEmptyScreen) {
    const SceneShots shots = PlayAndShoot(KeyWhileThePanelWaits());
    // Waits 2, 4 and 6 follow a darkening and a mode reset: nothing but blanks
    // in light grey on black, the cursor hidden at the top left.
    const test::Screen blank = test::BlankScreen(0x07, 1, 1, false, 0x26, 0x07);
    for (int wait : {2, 4, 6})
        test::ExpectScreen(blank, shots.at_millisecond_wait.at(wait), "wait " + std::to_string(wait));
}

TEST(Scenes, TheCreditSceneStandsOnTheStartColourWhereItWritesNothing) {
    struct Case {
        const char* name;
        std::function<void()> found;
        uint8_t start_colour;
    };
    const Case cases[] = {
        // Blink is set under the cursor: the start colour drops it.
        {"every cell in 9Eh", [] { test::FillScreen('x', 0x9E, 1, 24); }, 0x1E},
        // Only the cell under the cursor has the colour: not (1, 1), not row 1
        // of its column, not a neighbour.
        {"a lone cell in CBh under the cursor",
         [] {
             test::FillScreen('x', 0x2A, 37, 14);
             emu::g_machine.text[13][36].attribute = 0xCB;
         },
         0x4B},
    };
    for (const Case& c : cases) {
        vhost::Options options = test::OrdinaryRun();
        options.prepare = c.found;
        const SceneShots shots = PlayAndShoot(options);
        // The credit scene as usual, but on blanks in the start colour.
        test::Screen expected = test::BlankScreen(c.start_colour, 1, 12, false, 0x26, 0x07);
        expected.Put(33, 11, "code by ", 0x07).Put(41, 11, "korvath", 0x0F);
        test::ExpectScreen(expected, shots.at_millisecond_wait.at(1), c.name);
        EXPECT_EQ(0, shots.outcome.exit_code) << c.name;
    }
}

TEST(Scenes, OnlyTheTextModes0To3And7AreKeptAndARunSetsTheModeSixTimes) {
    struct Case {
        uint8_t mode;
        bool replaced;
    };
    const Case cases[] = {{0x00, false}, {0x01, false}, {0x02, false}, {0x03, false}, {0x04, true}, {0x05, true},
                          {0x06, true},  {0x07, false}, {0x0D, true},  {0x11, true},  {0x12, true}, {0x13, true}};
    for (const Case c : cases) {
        vhost::Options options = test::OrdinaryRun();
        options.command_tail = "/#";
        uint32_t mode_sets_at_start = 0;
        options.prepare = [&] {
            test::FillScreen('#', 0x4F, 1, 1);
            emu::g_machine.video_mode = c.mode;
            mode_sets_at_start = emu::g_machine.mode_sets;
        };
        std::string found;
        options.on_wait = [&](emu::WaitKind, uint64_t now, uint64_t) {
            if (now == 0 && found.empty()) found = test::RowText(1, 1, 3) + test::RowText(2, 1, 3);
        };
        const vhost::Outcome outcome = vhost::Run(options);
        // The identification line lands on the screen the console found or made.
        EXPECT_EQ(c.replaced ? "- m   " : "- m###", found) << "mode " << std::hex << int(c.mode);
        EXPECT_EQ(0, outcome.exit_code);
        EXPECT_EQ(5u * 64, emu::g_machine.retrace_waits);
        // Five darkenings each with its reset, the closing screen's extra one,
        // and the console's own for a mode it cannot write in.
        EXPECT_EQ(6u + c.replaced, emu::g_machine.mode_sets - mode_sets_at_start) << "mode " << std::hex << int(c.mode);
    }
}

TEST(Scenes, TheIdentificationSwitchChangesNoScene) {
    vhost::Options plain = KeyWhileThePanelWaits();
    vhost::Options identified = plain;
    identified.command_tail = " /#";
    const SceneShots a = PlayAndShoot(plain);
    const SceneShots b = PlayAndShoot(identified);
    EXPECT_EQ(a.at_millisecond_wait, b.at_millisecond_wait);
    EXPECT_EQ(a.at_key_wait, b.at_key_wait);
    EXPECT_EQ(a.at_exit, b.at_exit);
    EXPECT_EQ(a.outcome.end_us, b.outcome.end_us);
    EXPECT_EQ(0, b.outcome.exit_code);
}

}  // namespace

namespace {

// Started in a 40-column text mode the console keeps the width it measured:
// every scene wraps at column 40 of the 80-column screen the mode resets
// give, and the panel's folded rows scroll its top off the screen. The DOS
// checks hold MIREWAY.COM in DOSBox to the same two screens.
TEST(Scenes, StartedIn40ColumnsTheShowWrapsAtColumn40) {
    vhost::Options options = KeyWhileThePanelWaits();
    options.prepare = [] {
        emu::g_machine.video_mode = 1;
        emu::g_machine.screen_columns = 40;
    };
    const SceneShots shots = PlayAndShoot(options);
    EXPECT_EQ(0, shots.outcome.exit_code);
    test::ExpectScreen(test::GoldenScreen("panel_40_columns"), shots.at_key_wait, "panel in 40 columns");
    test::ExpectScreen(test::GoldenScreen("closing_40_columns"), shots.at_exit, "closing screen in 40 columns");
}

}  // namespace
