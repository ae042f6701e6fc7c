#include "console/platform.h"
#include "effects/effects.h"
#include "presentation/presentation.h"

// The show, step for step. Every text, position, colour and duration is a
// literal at the point of use; the only decision at run time is which key
// ends the panel, and that is thrown away.
//
// Each mode set shows the cursor again, so every ResetTextMode is followed by
// HideCursor before anything is written.
//
// The dial-in number 0105 550100 appears in three spellings: on the panel
// every 0 is the letter o, in its own scene only the leading one is, and the
// closing line gives plain digits.
void PlayAd() {
    // The opening: the screen as found dims away. The clear uses the start
    // colour, since no colour has been chosen yet.
    DarkenPalette();
    ResetTextMode();
    ClearScreen();
    HideCursor();

    // The credit scene.
    MoveCursor(33, 11);
    SetColour(7, 0);
    WriteTextChecked("code by ");
    SetColour(15, 0);
    WriteLineChecked("korvath");
    WaitMilliseconds(1000);
    DarkenPalette();
    ResetTextMode();
    HideCursor();

    // The ad panel: two boxes around the logo. Row 4 alone starts at column
    // 2; every later row starts at column 1 after the line end above it.
    MoveCursor(2, 4);
    SetColour(7, 0);
    WriteLineChecked(".---------//--------------------------------------------//-------------------.");
    WriteLineChecked(" |                                                                            |");

    WriteTextChecked(" |       ");
    SetColour(3, 0);
    WriteTextChecked(" opped by quillmonte and some fools like pendrake, zonkwell,       ");
    SetColour(7, 0);
    WriteLineChecked("  |");

    WriteTextChecked(" |        ");
    SetColour(3, 0);
    WriteTextChecked("korvath, trumpa and gloomer. nothing special only music and        ");
    SetColour(7, 0);
    WriteLineChecked(" |");

    WriteTextChecked(" |        ");
    SetColour(3, 0);
    WriteTextChecked("ansi. one hundred percent scene! 28k8/24hrz.    o1o5 55o1oo        ");
    SetColour(7, 0);
    WriteLineChecked(" |");

    // Logo row 1: the letters' top edges.
    WriteTextChecked(" |              ");
    SetColour(15, 0);
    WriteTextChecked("_________   __   ___  ____              ____       ______    ");
    SetColour(7, 0);
    WriteLineChecked(" |");

    // Logo row 2, inside the upper box's broken bottom border.
    WriteTextChecked(" `------------ ");
    SetColour(15, 0);
    WriteTextChecked("_/   /   /  /_/  /    /   /   /   /   /     /  /  /      / ");
    SetColour(7, 0);
    WriteLineChecked("----`");

    // Logo rows 3 to 5 stand free of the frame, from the screen's left edge;
    // the dark grey pieces are the speed streak that leads in from the left
    // and the shadow to the right.
    SetColour(15, 0);
    WriteTextChecked("      __       /   /   /   |   /    <___/   /   /   /  ___/  /  /");
    SetColour(8, 0);
    WriteLineChecked("______/   ");

    WriteTextChecked("     /");
    SetColour(7, 0);
    WriteLineChecked("__       >   >   >   >   >     \\      >   >   > <   >  \\  >_");

    SetColour(8, 0);
    WriteTextChecked("     \\________");
    SetColour(7, 0);
    WriteLineChecked("/   /   /   /   /       \\___ /___/___/   \\__/   \\_/");

    // Logo row 6, the letters' shadow and the y's tail, inside the lower box's
    // broken top border.
    WriteTextChecked(" .---------- ");
    SetColour(8, 0);
    WriteTextChecked("/   /   /   /   /       \\___ /___/___/   \\__/  ___/");
    SetColour(7, 0);
    WriteLineChecked(" ------------.");

    // The lower box is one column narrower than the upper one.
    WriteLineChecked(" |                                                                           |");

    WriteTextChecked(" |        ");
    SetColour(3, 0);
    WriteTextChecked("nexaquart world hq, memberboard of vindle, grux, omby, zel,        ");
    SetColour(7, 0);
    WriteLineChecked("|");

    WriteTextChecked(" |        ");
    SetColour(3, 0);
    WriteTextChecked("quintax and nexaquart. distributes: tuv, lem, gop, kx, dra,        ");
    SetColour(7, 0);
    WriteLineChecked("|");

    WriteTextChecked(" |        ");
    SetColour(3, 0);
    WriteTextChecked("hib, wen and some others. home of the frossick stargazers!!        ");
    SetColour(7, 0);
    WriteLineChecked("|");

    WriteLineChecked(" |                                                                           |");
    WriteLineChecked(" `--------//--------------------------------------------//-------------------`");

    // Keys typed earlier are still in the keyboard buffer and end this at once.
    WaitForKey();
    DarkenPalette();
    ResetTextMode();
    HideCursor();
    WaitMilliseconds(1350);

    // The name scene. The clear takes the light grey the panel left in force.
    ClearScreen();
    HideCursor();
    MoveCursor(33, 11);
    SetColour(15, 0);
    WriteLineChecked("mireway");
    WaitMilliseconds(300);
    DarkenPalette();
    ResetTextMode();
    HideCursor();
    WaitMilliseconds(65);

    // The number scene, on the screen the mode set left blank.
    MoveCursor(33, 11);
    SetColour(15, 0);
    WriteLineChecked("o105 550100");
    WaitMilliseconds(500);
    DarkenPalette();
    ResetTextMode();
    HideCursor();
    WaitMilliseconds(1000);

    // The closing screen stays behind after the program ends. Its clear takes
    // the white left by the number scene.
    ResetTextMode();
    HideCursor();
    ClearScreen();
    MoveCursor(1, 1);
    SetColour(15, 0);
    WriteTextChecked("mireway ");
    SetColour(7, 0);
    WriteLineChecked("- 0105 550100 ");
    WriteLineChecked("                                           ");
    WaitMilliseconds(50);
    ShowCursor();
    EndProgram(0);
}
