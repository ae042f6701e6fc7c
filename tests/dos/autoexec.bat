@echo off
rem Runs in DOSBox from the folder mounted as C:. The helpers record what the
rem checks need; see check_dos_runs.py for what each file must hold.
DUMP BEFORE.BIN
STUFFKEY 1C0D
RECORD > START.TXT
MIREWAY
RECORD > PLAIN.TXT
DUMP PLAIN.BIN
rem F1 gives no character: an extended key ends the panel's wait as well.
STUFFKEY 3B00
MIREWAY /#
RECORD > SWITCH.TXT
DUMP SWITCH.BIN
BREAKKEY
DUMP HOOKED.BIN
MIREWAY
RECORD > BREAK.TXT
DUMP BREAK.BIN
MWFAIL > REPORT.TXT
RECORD > FAIL.TXT
DUMP FAIL.BIN
