// A light caller for the door's load benchmark: one socket, no screen. It
// takes telnet's commands off the line (saying DO to each WILL, as a telnet
// client does), answers the status and cursor requests and the feature
// report (as a BBS terminal whose palette can be set, the door's costlier
// way), and notes when the panel and the closing line come. A thousand of
// these are served by one thread; a thousand libvterm screens with a
// thread each would load the machine the doors are measured on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace bench {

struct LoadCaller {
    int fd = -1;
    uint8_t telnet_state = 0;
    uint8_t telnet_verb = 0;
    uint8_t escape_state = 0;
    std::string csi_parameters;
    std::string tail;     // the last bytes seen, for a mark split across reads
    std::string replies;  // owed to the door, sent after each read
    uint64_t bytes = 0;
    uint64_t panel_ns = 0;  // 0: the panel has not come
    uint64_t key_ns = 0;    // 0: no key pressed
    uint64_t last_byte_ns = 0;
    bool closing_line = false;
    bool closed = false;
};

// The bytes of one read from the door, at `now_ns`.
void FeedCaller(LoadCaller& caller, const char* bytes, size_t count, uint64_t now_ns);

}  // namespace bench
