#include "console/dos/pit_clock.h"

#include "console/dos/real_mode.h"

namespace dos {

namespace {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint8_t kLatchChannel0 = 0x00;

// Latch, then low and high byte. Interrupts stay off for the three accesses
// so that nothing else can latch or read between them.
uint16_t ReadCounter() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags));
    OutPort(kPitCommand, kLatchChannel0);
    const uint8_t low = InPort(kPitChannel0);
    const uint8_t high = InPort(kPitChannel0);
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "cc");
    return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

void StartStopwatch(PitStopwatch& watch) {
    watch.last_count = ReadCounter();
    watch.elapsed_counts = 0;
}

// The counter counts down; the difference modulo 65536 is right as long as
// less than one turn passed since the last reading.
uint32_t ElapsedCounts(PitStopwatch& watch) {
    const uint16_t now = ReadCounter();
    watch.elapsed_counts += static_cast<uint16_t>(watch.last_count - now);
    watch.last_count = now;
    return watch.elapsed_counts;
}

}  // namespace dos
