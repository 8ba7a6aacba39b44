#!/usr/bin/env bash
# Plays the sample game: installs what is missing, builds the engine, the player and the launcher, lays
# out the game folder (launcher on top, player and engine in "Dlls", the sample's settings, scripts and
# images) and starts it through the launcher, as a player of the game would.
#   bash scripts/play.sh [game folder, default ./game]    (KESTRIN_BUILD_DIR: build tree, default ./build)
set -euo pipefail
cd "$(dirname "$0")/.."

game_dir=${1:-game}
build_dir=${KESTRIN_BUILD_DIR:-build}

bash scripts/setup-debian.sh

cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target Engine Kestrin-I2 Kestrin
cmake --install "$build_dir" --prefix "$game_dir" >/dev/null

if [[ -z "${DISPLAY:-}" ]]; then
    echo "play: no DISPLAY; the game is installed in $game_dir" >&2
    exit 1
fi

# The launcher finds the player relative to its working directory: start it from the game folder.
cd "$game_dir"
exec ./Kestrin
