#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing. Safe to run twice; does nothing when all are present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config make ccache python3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev liblcms2-dev libfreeimage-dev libraw-dev libopencv-imgproc-dev
  libssl-dev libcurl4-openssl-dev ocl-icd-opencl-dev pocl-opencl-icd
  gettext libjpeg62-turbo-dev zlib1g-dev fonts-dejavu-core liblcms2-utils
  # The desktop keyring (optional at build time).
  libsecret-1-dev
  # The keyboard layouts' reader's interface, and its X server and Wayland
  # sides (the libraries come with Qt and its Wayland platform).
  libxkbcommon-dev libxkbcommon-x11-dev libwayland-dev
  # Reference tools the tests compare against.
  opencolorio-tools imagemagick exiv2 libraw-bin libimage-exiftool-perl
  # The batch benchmark's reference converter, and a judge of exported LUTs.
  ffmpeg
  # Fair test inputs: reference chart data, free ICC profiles, DNG camera profiles.
  argyll-ref icc-profiles-free rawtherapee-data
  # CIE 1931 colour-matching functions (the chromaticity chart's observer).
  colord-data
  # The screenshots of the window (scripts/screenshots.sh): a virtual X server,
  # a window manager, and the tools that wait for the window and press keys.
  xvfb openbox xdotool wmctrl x11-utils
  # The other window managers the desktop tests run under (xfwm4 reads its
  # settings from xfconf over a message bus of its own; KWin, the X11 one,
  # with the Breeze frames a KDE desktop draws). Recommends stay out: they
  # bring Noto Sans, which would become the desktop's face for every test.
  xfwm4 xfconf dbus-bin metacity i3-wm kwin-x11 breeze
  # Keyboard layouts switched under X11, and the program on a Wayland
  # compositor (weston, drawn into an X window the tests' hand types into).
  x11-xkb-utils weston qt6-wayland
)

missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$p" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "Missing packages (${missing[*]}) and no root rights to install them." >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q -o DPkg::Lock::Timeout=600
$SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
