// What the Linux console's own interfaces say, for the script that runs
// inside the guest (busybox has no tool for them): the console map through
// GIO_CMAP and PIO_CMAP, the cursor from /dev/vcsa1's header, known screens
// written straight into the console's cells, and what is left unread on the
// terminal. Linked statically: the guest's userland is busybox alone.
//
//   console_probe map            the 16 colours of the console map, 96 hex digits
//   console_probe set-map HEX    sets that map (every console's at once)
//   console_probe cursor         ROW COLUMN, from 1
//   console_probe atlas          glyphs 0-255 light grey on black from the top left
//   console_probe swatch ROW     the 16 colours as full blocks, four cells each
//   console_probe pending        the bytes waiting on standard input, in hex
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMapBytes = 48;  // 16 colours, red, green and blue, in ANSI order
constexpr unsigned char kLightGreyOnBlack = 0x07;
constexpr unsigned char kFullBlock = 0xDB;
constexpr size_t kSwatchCells = 4;
constexpr size_t kGlyphs = 256;
constexpr size_t kColours = 16;

int Fail(const char* what) {
    perror(what);
    return 1;
}

int Refuse(const char* why) {
    fprintf(stderr, "console_probe: %s\n", why);
    return 2;
}

int PrintMap() {
    unsigned char map[kMapBytes];
    if (ioctl(STDIN_FILENO, GIO_CMAP, map) != 0) return Fail("GIO_CMAP");
    for (const unsigned char byte : map) printf("%02x", byte);
    printf("\n");
    return 0;
}

int SetMap(const char* hex) {
    unsigned char map[kMapBytes];
    if (strlen(hex) != 2 * kMapBytes) return Refuse("set-map wants 96 hex digits");
    for (size_t i = 0; i < kMapBytes; ++i) {
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        map[i] = static_cast<unsigned char>(strtoul(pair, nullptr, 16));
    }
    if (ioctl(STDIN_FILENO, PIO_CMAP, map) != 0) return Fail("PIO_CMAP");
    return 0;
}

// /dev/vcsa1 opens with four bytes: rows, columns, cursor column, cursor
// row (from 0); each cell after them is a glyph byte and an attribute byte.
struct Vcsa {
    int fd;
    unsigned char rows, columns;
};

bool OpenVcsa(Vcsa& vcsa, int flags) {
    vcsa.fd = open("/dev/vcsa1", flags);
    unsigned char header[4];
    if (vcsa.fd < 0 || pread(vcsa.fd, header, sizeof header, 0) != sizeof header) return false;
    vcsa.rows = header[0];
    vcsa.columns = header[1];
    return true;
}

int PrintCursor() {
    unsigned char header[4];
    const int fd = open("/dev/vcsa1", O_RDONLY);
    if (fd < 0 || pread(fd, header, sizeof header, 0) != sizeof header) return Fail("/dev/vcsa1");
    printf("%d %d\n", header[3] + 1, header[2] + 1);
    return 0;
}

bool WriteCells(const Vcsa& vcsa, size_t first_cell, const unsigned char* cells, size_t count) {
    const auto at = static_cast<off_t>(4 + 2 * first_cell);
    return pwrite(vcsa.fd, cells, 2 * count, at) == static_cast<ssize_t>(2 * count);
}

int WriteAtlas() {
    Vcsa vcsa{};
    if (!OpenVcsa(vcsa, O_RDWR)) return Fail("/dev/vcsa1");
    unsigned char cells[2 * kGlyphs];
    for (size_t glyph = 0; glyph < kGlyphs; ++glyph) {
        cells[2 * glyph] = static_cast<unsigned char>(glyph);
        cells[2 * glyph + 1] = kLightGreyOnBlack;
    }
    return WriteCells(vcsa, 0, cells, kGlyphs) ? 0 : Fail("writing the atlas");
}

int WriteSwatch(int row) {
    Vcsa vcsa{};
    if (!OpenVcsa(vcsa, O_RDWR)) return Fail("/dev/vcsa1");
    if (row < 1 || row > vcsa.rows) return Refuse("swatch row outside the screen");
    unsigned char cells[2 * kColours * kSwatchCells];
    for (size_t i = 0; i < kColours * kSwatchCells; ++i) {
        cells[2 * i] = kFullBlock;
        cells[2 * i + 1] = static_cast<unsigned char>(i / kSwatchCells);
    }
    const size_t first = static_cast<size_t>(row - 1) * vcsa.columns;
    return WriteCells(vcsa, first, cells, kColours * kSwatchCells) ? 0 : Fail("writing the swatch");
}

// Raw for a moment, so that a reply the console made after the program had
// stopped reading, or a key it left, is read whole; 300 ms of quiet ends it.
int PrintPending() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return Fail("tcgetattr");
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    unsigned char byte = 0;
    while (poll(&in, 1, 300) == 1 && read(STDIN_FILENO, &byte, 1) == 1) fprintf(stdout, "%02x", byte);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "map") == 0) return PrintMap();
    if (argc == 3 && strcmp(argv[1], "set-map") == 0) return SetMap(argv[2]);
    if (argc >= 2 && strcmp(argv[1], "cursor") == 0) return PrintCursor();
    if (argc >= 2 && strcmp(argv[1], "atlas") == 0) return WriteAtlas();
    if (argc == 3 && strcmp(argv[1], "swatch") == 0) return WriteSwatch(atoi(argv[2]));
    if (argc >= 2 && strcmp(argv[1], "pending") == 0) return PrintPending();
    fprintf(stderr, "usage: console_probe map|set-map HEX|cursor|atlas|swatch ROW|pending\n");
    return 2;
}
