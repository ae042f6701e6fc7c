# Prints MIREWAY.COM's size against its goals.
file(SIZE ${PACKED} packed)
file(SIZE ${UNPACKED} unpacked)
message("MIREWAY.COM: ${packed} bytes (goal 5120, moonshot 4096); ${unpacked} bytes unpacked")
