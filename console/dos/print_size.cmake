# Prints MIREWAY.COM's size against the project's size budget.
file(SIZE ${PACKED} packed)
file(SIZE ${UNPACKED} unpacked)
message("MIREWAY.COM: ${packed} bytes (size budget 5,120 bytes, stretch 4,096); ${unpacked} bytes unpacked")
