#!/bin/busybox sh
# The guest's init: busybox's tools linked in, the kernel's file systems
# mounted, then the check's script on the console in a session of its own
# (started from here, it makes the console its controlling terminal). init
# waits for it, then powers the machine off.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
setsid sh /run &
wait
poweroff -f
