#!/usr/bin/env bash
# Installs, with apt-get, whatever a Debian 12 machine lacks for building, running and
# testing jup. Quick when everything is there already: only missing packages are fetched.
set -euo pipefail

# Boost: Debian 12's 1.81 packages (signals2, asio, property_tree are header-only;
# regex is a library).
packages=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
    qt6-webengine-dev
    libboost1.81-dev libboost-regex1.81-dev
    libssl-dev libssh2-1-dev libsecret-1-dev libglib2.0-dev
    libimobiledevice-dev libavahi-client-dev libuchardet-dev
    libgtest-dev googletest
    p7zip-full libarchive-tools zip unzip
    fonts-dejavu-core
    dbus dbus-x11 gnome-keyring
    xvfb xdotool imagemagick x11-apps xterm openbox x11-utils stress-ng
    vsftpd openssh-server openssh-client python3 python3-pyftpdlib python3-openssl python3-asyncssh openssl curl
    util-linux procps sshfs
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
