@echo off
rem Runs in DOSBox as a Hercules machine: no VGA, and port 3DAh reads all
rem ones, so no retrace ever starts. Every retrace wait has to give up after
rem its bound; the show must still come to its end.
STUFFKEY 1C0D
RECORD > START.TXT
MIREWAY
RECORD > END.TXT
