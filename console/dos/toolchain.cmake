# The host g++ in its 16-bit mode: real-mode code for a 386 or later (the
# mode keeps 32-bit registers and operand-size prefixes), with no hosted
# library. Everything this build compiles, the core included, gets these flags.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
# Flags from the environment (a packager's dpkg-buildflags, a user's
# CXXFLAGS) are for the hosted programs: 16-bit real-mode code with no C
# library takes no stack protector, PIE, fortified calls or -O2 of theirs.
unset(ENV{CXXFLAGS})
unset(ENV{CPPFLAGS})
unset(ENV{LDFLAGS})
# Nothing can be linked and run here, so CMake's compiler checks stop at a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -Oz, arguments in registers (-mregparm=3) and a 4-byte stack alignment keep
# the pushes and stack adjustments of 32-bit code out of every call site; the
# whole program is built alike, so the convention is the same on both sides.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -Oz -ffreestanding -fno-exceptions -fno-rtti -fno-pie -fno-asynchronous-unwind-tables \
-fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics -fomit-frame-pointer \
-ffunction-sections -fdata-sections --param=min-pagesize=0 -mpreferred-stack-boundary=2 -mregparm=3")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -no-pie")

set(MIREWAY_DOS ON CACHE BOOL "Build the DOS program instead of the hosted players and tests" FORCE)
