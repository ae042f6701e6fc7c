@echo off
rem Runs in DOSBox from the folder mounted as C:. The helpers record what the
rem checks need; see check_dos_runs.py for what each file must hold.
rem SNAPSHOT catches the vectors at the opening's mode set, in the run; it
rem stays resident, so the vectors to compare with are taken after it.
SNAPSHOT
DUMP BEFORE.BIN
STUFFKEY 1C0D
RECORD > START.TXT
MIREWAY
RECORD > PLAIN.TXT
DUMP PLAIN.BIN
ren SNAP.BIN RUNNING.BIN
rem F1 gives no character: an extended key ends the panel's wait as well.
STUFFKEY 3B00
MIREWAY /#
RECORD > SWITCH.TXT
DUMP SWITCH.BIN
rem F11 is one of the keys only the enhanced keyboard functions deliver.
STUFFKEY 8500
MIREWAY
RECORD > F11.TXT
DUMP F11.BIN
rem The identification line on the bottom row of a screen as found in yellow
rem on blue with blink, but for the cell under the cursor: that one is in
rem CBh, so the console scrolls and writes in 4Bh. SNAPSHOT catches the
rem screen before the opening's mode set clears it.
echo found 01
echo found 02
echo found 03
echo found 04
echo found 05
echo found 06
echo found 07
echo found 08
echo found 09
echo found 10
echo found 11
echo found 12
echo found 13
echo found 14
echo found 15
echo found 16
echo found 17
echo found 18
echo found 19
echo found 20
echo found 21
echo found 22
echo found 23
echo found 24
echo found 25
PAINT 9E
PAINT CB CURSOR
SNAPSHOT
DUMP FOUND.BIN
STUFFKEY 1C0D
MIREWAY /#
RECORD > IDENT.TXT
DUMP IDENT.BIN
ren SNAP.BIN BOTTOM.BIN
rem A display in graphics mode 13h: the console sets mode 3 before it
rem measures the screen and takes the start colour, so the line stands at
rem (1, 1) in 07h. Its mode set is the first, the opening's the second.
rem The key is Ctrl-C: for the panel's wait an ordinary key like any other.
SETMODE 13
SNAPSHOT 2
STUFFKEY 2E03
MIREWAY /#
RECORD > MODE13.TXT
DUMP MODE13.BIN
BREAKKEY
DUMP KEYHOOK.BIN
MIREWAY
RECORD > BREAK.TXT
DUMP BREAK.BIN
rem 25 ticks (1.4 s) from here fall in the credit scene's 1 s wait, which
rem runs from about 0.95 s to 1.95 s into the show.
BREAKKEY 25
DUMP TICKHOOK.BIN
MIREWAY
RECORD > TICKBRK.TXT
DUMP TICKBRK.BIN
MWFAIL > REPORT.TXT
RECORD > FAIL.TXT
DUMP FAIL.BIN
rem 350 retrace waits of the platform's own WaitForRetrace, back to back.
RECORD > RETRACE0.TXT
RETRACE 350
RECORD > RETRACE1.TXT
