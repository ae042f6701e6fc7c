@echo off
rem Runs in DOSBox as a Hercules machine: no VGA, and port 3DAh reads all
rem ones, so no retrace ever starts. The first retrace wait gives up after
rem its bound, and from then on the frame clock stands in for the retrace:
rem the show and 350 waits take as long as with a VGA.
STUFFKEY 1C0D
RECORD > START.TXT
MIREWAY
RECORD > END.TXT
RECORD > RETRACE0.TXT
RETRACE 350
RECORD > RETRACE1.TXT
