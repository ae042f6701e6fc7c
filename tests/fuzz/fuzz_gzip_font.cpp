// A font file as the exporter reads it, through zlib: the input's bytes
// written plain, or gzip-compressed here in one or more members (well-formed
// streams, so zlib is given nothing it does not take), repeated up to
// 255 times (past the 1 MB limit) and possibly cut short. Read back it must
// be the bytes written, a refusal over 1 MB, and for a cut stream either a
// refusal or a beginning of the bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "console/emulated/hosts/export/font.h"

namespace {

std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One file in memory, rewritten for each input; its /proc path is what the
// reader opens.
int g_file = -1;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    if (g_file < 0) {
        g_file = memfd_create("font", 0);
        if (g_file < 0) abort();
        g_path = "/proc/self/fd/" + std::to_string(g_file);
    }
    const bool compressed = (data[0] & 1) != 0;
    const size_t members = 1 + ((data[0] >> 1) & 3);
    const bool cut = (data[0] & 0x80) != 0;
    const size_t repeats = data[1] == 0 ? 1 : data[1];
    const std::string payload(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string plain;
    for (size_t i = 0; i < repeats; ++i) plain += payload;
    // zlib reads a file that begins as gzip does as gzip.
    if (!compressed && plain.size() >= 2 && plain.compare(0, 2, "\x1f\x8b") == 0) return 0;

    std::string file;
    if (compressed) {
        // The bytes split evenly over the members.
        const size_t share = (plain.size() + members - 1) / members;
        for (size_t at = 0, m = 0; m < members; ++m, at += share)
            file += Gzip(at < plain.size() ? plain.substr(at, share) : std::string());
    } else {
        file = plain;
    }
    const bool was_cut = compressed && cut && !file.empty();
    if (was_cut) file.resize(file.size() * data[2] / 256);
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        abort();

    std::string bytes;
    std::string error;
    const bool read = exporter::ReadFontFile(g_path, bytes, error);
    if (!read && error.empty()) abort();
    if (was_cut) {
        // Cut inside a member's header, what is left is no gzip stream, and
        // zlib reads it as it is.
        if (read && plain.compare(0, bytes.size(), bytes) != 0 && bytes != file) abort();
        return 0;
    }
    if (read != (plain.size() <= (1u << 20))) abort();
    if (!read) return 0;
    if (bytes != plain) abort();

    return 0;
}
