#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages named by the groups given (all
# groups the test command needs when none is given), skipping those already
# present. This is the project's one list of Debian packages: a script that
# needs more asks for a group here instead of calling apt-get itself.
#
# Usage: scripts/install-deps.sh [GROUP...]
#   player  building and playing the terminal player
#   test    everything scripts/test.sh needs (player included)
#   dos     building MIREWAY.COM and playing it in DOSBox
#   door    the door as a telnet service, called by a real telnet client
#   look    screenshots of DOSBox in a real window on a virtual X display
#   xterm   the player checked in a real xterm on a virtual X display (part of test)
#   multiplexer  the player checked in tmux and GNU screen (part of test)
#   terminals  the player checked in other real terminals on a virtual X display (part of test)
#   export  building mireway-export and checking its files (part of test)
#   console the player on a real Linux console: a Debian kernel booted in
#           QEMU without KVM, on the VGA text console and the framebuffer
#           console (part of test)
#   release the installed programs, their manual pages, the systemd service,
#           the SSH login, the Debian package and MIREWAY.ZIP (part of test)
set -euo pipefail

group_player=(
  cmake
  g++
  libncurses-dev     # terminfo, for what colours a terminal takes
)
group_dos=(
  cmake
  g++
  binutils           # objcopy, and objdump to find the call a run-time error names
  python3            # packs MIREWAY.COM; reads the DOSBox dumps
  dosbox
)
group_export=(
  cmake
  g++
  libpng-dev         # the PNG screenshots
  zlib1g-dev         # reads the gzip-compressed console font
  libgif-dev         # the animated GIF
  libfreetype-dev    # draws the PC's ROM font from its TrueType form
  fonts-pc           # the VGA's ROM fonts as TrueType: the pictures' and the page's
  console-data       # the tests: a PSF1 console font for --font, default8x16.psf.gz
  nodejs
  npm                # the tests: puppeteer-core and axe-core, the page's browsers' driver
  ansilove           # the tests: renders the .ans files and reads their SAUCE
  gifsicle           # the tests: the GIF's frames and delays
  asciinema          # the tests: plays the cast
  libvterm-dev       # the tests: the cast's screens cell by cell
  chromium-headless-shell  # the tests: the page in a real browser
  firefox-esr        # the tests: the page in the other engine, driven over WebDriver BiDi
  python3            # the tests: drives the browser
)
group_door=(
  socat              # the door's standard I/O as a telnet service
  telnet             # the caller's client
  tmux               # a terminal for the client, read back with capture-pane
)
group_xterm=(
  xterm              # a real terminal that reports and takes its palette
  xvfb               # its display, private to the check
  x11-utils          # xwininfo: the xterm's window
  xdotool            # the key typed into it
  imagemagick        # import: screenshots of that window
  python3            # drives the check, reads the screenshots' pixels
)
group_terminals=(
  "${group_xterm[@]}"
  rxvt-unicode       # answers OSC 4 ended by a lone ESC
  stterm             # st: never answers the status request
  mlterm
  lxterminal         # a VTE terminal
  pterm              # PuTTY's terminal: answers OSC 4 queries, ignores OSC 4 sets
  kitty              # OpenGL: under Xvfb through Mesa's software renderer
  alacritty          # the same
  libgl1-mesa-dri    # that software renderer
  nodejs             # xterm.js (npm's @xterm/headless) driven headless
  npm
  konsole            # answers OSC 4 queries, ignores OSC 4 sets
  foot               # a Wayland terminal: under weston on the virtual X display
  weston             # foot's compositor, as an X client
  eterm              # draws SGR 90-97 dark: bright by bold
  xfonts-base        # X's bitmap fonts, which Eterm takes its fonts from
  emacs-nox          # ansi-term and term.el (eterm-color): bright by bold too
  zutty              # parses no DECRQM
  mosh               # ignores CSI n b; mosh-server started by an sshd of its own
  socat              # the door's standard I/O as a service, called from xterm
  telnet             # ... by telnet under luit (x11-utils)
  openssh-server     # that sshd, on a loopback port
  openssh-client
)
group_multiplexer=(
  tmux               # the multiplexer, and the terminal read back with capture-pane
  screen             # GNU screen, run inside tmux
  python3            # reads the colour codes capture-pane gives
)
group_release=(
  debootstrap        # the minimal Debian the package is checked in
  systemd-container  # systemd-nspawn boots it
  debhelper          # builds the Debian package (dpkg-buildpackage, dh)
  mandoc             # lints the manual pages
  man-db             # man -w finds the installed pages
  systemd            # systemd-analyze verify and security; systemd-socket-activate
  telnet             # the socket-activated service's caller
  tmux               # a terminal for the ssh client, read back with capture-pane
  openssh-server     # a private sshd on a loopback port for the SSH login
  openssh-client     # ssh, ssh-keygen
  dpkg-dev           # dpkg-buildpackage; dpkg-shlibdeps, for the package's Depends
  lintian            # checks the package
  zip                # MIREWAY.ZIP
  unzip              # reads MIREWAY.ZIP back in the tests
)
group_console=(
  qemu-system-x86    # boots Debian's own kernel (fetched, unpacked, never installed) without KVM
  busybox-static     # the guest's whole userland: init, sh, mount, setsid
  cpio               # packs the guest's initramfs
  ncurses-base       # the linux terminfo entry the guest is given
  python3            # drives the boots over QEMU's monitor, reads the screendumps
)
group_test=(
  "${group_player[@]}"
  "${group_xterm[@]}"
  "${group_terminals[@]}"
  "${group_multiplexer[@]}"
  "${group_dos[@]}"
  "${group_export[@]}"
  "${group_door[@]}"
  "${group_release[@]}"
  "${group_console[@]}"
  libgtest-dev
  libvterm-dev       # the terminal emulator the pseudo-terminal tests read the player through
  clang-14           # libFuzzer targets
  libclang-rt-14-dev # libFuzzer's runtime for clang-14
  clang-format-14    # the test command fails on unformatted code
  clang-tidy-14      # ... and on a bug-prone or slow construct (scripts/check-tidy.sh)
)
group_look=(
  "${group_dos[@]}"
  xvfb
  xdotool
  imagemagick
  bc
)

groups=("$@")
((${#groups[@]})) || groups=(test)
packages=()
for group in "${groups[@]}"; do
  [ -v "group_$group" ] || { echo "install-deps.sh: no group named '$group'" >&2; exit 2; }
  declare -n list="group_$group"
  packages+=("${list[@]}")
  unset -n list
done

missing=()
# What installed packages provide counts as installed: some builds of nodejs
# bundle npm and say so, and Debian's npm cannot be installed beside them.
provided=" $(dpkg-query -W -f='${Status},${Provides},\n' 2>/dev/null | sed -n 's/^install ok installed,//p' |
  sed 's/ ([^)]*)//g; s/, */ /g' | tr '\n' ' ') "
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  [[ "$provided" == *" $package "* ]] && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
