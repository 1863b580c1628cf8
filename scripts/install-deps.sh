#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the builds and tests need. Does nothing
# when all of them are present, so every make target can call it first.
set -euo pipefail

packages=(
  g++ make cmake googletest pkg-config
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-wqy-microhei
  libbenchmark-dev libssl-dev libcli11-dev nlohmann-json3-dev locales
  clang libclang-rt-14-dev
  libcurl4-openssl-dev nginx-light curl openssl libjemalloc-dev
  apache2 ceph-mon ceph-osd ceph-common radosgw uuid-runtime
  hyperfine hashdeep time
  dpkg-dev lintian scdoc man-db bash-completion unzip
)

# Wine takes its ANSI code page from the Unix locale, and only from one that is installed:
# the encoding tests run the Windows program with zh_CN.UTF-8 for code page 936.
ensure_locales() {
  locale -a 2>/dev/null | grep -qix 'zh_CN.utf8' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: the zh_CN.UTF-8 locale is missing and generating it needs root" >&2
    exit 1
  fi
  echo "Generating the zh_CN.UTF-8 locale"
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locales
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "error: these packages are missing and installing them needs root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_locales
