#!/usr/bin/env bash
# Installs what building Kovra FM-1 needs on Debian 12 (as root or through sudo).
set -euo pipefail

# "locales" holds the locale sources from which the readout tests build a
# decimal-comma locale with localedef.
packages=(build-essential cmake pkg-config ccache juce-modules-source juce-tools
          libgtest-dev xvfb xauth imagemagick locales
          libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
          libasound2-dev libfreetype-dev libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
