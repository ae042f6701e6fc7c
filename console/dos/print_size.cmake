# Prints a .COM's size against the size goals after every build.
file(SIZE ${COM_FILE} size)
get_filename_component(name ${COM_FILE} NAME)
message("${name}: ${size} bytes (goal 5120, moonshot 4096)")
