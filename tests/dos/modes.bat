@echo off
rem Runs in DOSBox as an S3 VGA, beside vga.bat: the display modes found at
rem start, DOS before version 3, the arguments as the platform reads them,
rem and keys typed ahead beyond the panel's one.
rem Mode 7 is a text mode the console keeps: the first of the run's six mode
rem sets is the opening's, so SNAPSHOT 6 catches the blank screen before the
rem closing screen's extra reset.
SETMODE 07
DUMP MODE7SET.BIN
SNAPSHOT 6
STUFFKEY 1C0D
MIREWAY /#
RECORD > MODE7.TXT
DUMP MODE7.BIN
ren SNAP.BIN MODE7SNP.BIN
rem 40 columns: every scene wraps at column 40; SNAPSHOT 3 catches the panel.
SETMODE 01
SNAPSHOT 3
STUFFKEY 1C0D
MIREWAY
RECORD > COLS40.TXT
DUMP COLS40.BIN
ren SNAP.BIN COLS40SN.BIN
rem 50 rows: mode 3 with the 8x8 font.
SETMODE 03
SETMODE 1112
DUMP ROWS50SE.BIN
STUFFKEY 1C0D
MIREWAY /#
RECORD > ROWS50.TXT
DUMP ROWS50.BIN
rem Before DOS 3 there is no path behind the environment.
ver set 2 11
ARGS a > DOS2ARGS.TXT
STUFFKEY 1C0D
MIREWAY
RECORD > DOS2.TXT
DUMP DOS2.BIN
ver set 5 0
md SUB
copy ARGS.COM SUB > NUL
SUB\ARGS one /# > SUBARGS.TXT
ARGS /255 > CAP.TXT
DAC > DAC.TXT
rem Two keys typed ahead: the panel takes the first, the second stays.
STUFFKEY 1C0D
STUFFKEY 3920
MIREWAY
RECORD > TWOKEYS.TXT
DUMP TWOKEYS.BIN
