#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those:
#
#   scripts/install-deps.sh               what building and running the program need (./run)
#   scripts/install-deps.sh --test        and what the tests need (./test): GoogleTest, the
#                                         sanitizer and fuzzer runtime, the format gate, the
#                                         simulator the VCD tests dump with, strace (signals at
#                                         a chosen system call of a save), the validators,
#                                         a bare X server, xdotool and xclip for the real-key
#                                         and clipboard tests,
#                                         GTKWave's vcd2fst (checks the VCD export), pdflatex
#                                         with tikz-timing and Cyrillic fonts and poppler's
#                                         tools (compile and compare the LaTeX export)
#   scripts/install-deps.sh --with-tools  and the tests' packages plus what
#                                         scripts/screenshots.sh needs (its driver is a test)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev zlib1g-dev
  fonts-liberation2 fontconfig qt6-translations-l10n
)
test_packages=(
  git libgtest-dev libgmock-dev libbenchmark-dev
  clang-format iverilog strace
  clang libclang-rt-14-dev
  desktop-file-utils appstream-util libxml2-utils shared-mime-info
  xvfb xauth xdotool xclip
  gtkwave
  texlive-latex-base texlive-pictures texlive-latex-extra texlive-lang-cyrillic
  texlive-fonts-recommended poppler-utils
)
tool_packages=(xvfb xauth imagemagick)

for arg in "$@"; do
  case $arg in
    --test) packages+=("${test_packages[@]}") ;;
    --with-tools) packages+=("${test_packages[@]}" "${tool_packages[@]}") ;;
    *)
      echo "usage: $0 [--test] [--with-tools]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Please install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
