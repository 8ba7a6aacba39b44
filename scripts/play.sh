#!/usr/bin/env bash
# Plays the sample game, a short tour of what the engine does: installs what is missing, builds the
# engine, the player and the launcher, lays out the game folder (launcher on top, player and engine in
# "Dlls", the sample's settings, scripts, images and font) and starts it through the launcher, as a player
# of the game would. A click, Return or space reads on; closing the window ends it.
#   bash scripts/play.sh [game folder, default ./game]    (KESTRIN_BUILD_DIR: build tree, default ./build)
set -euo pipefail
cd "$(dirname "$0")/.."

game_dir=${1:-game}
build_dir=${KESTRIN_BUILD_DIR:-build}

bash scripts/setup-debian.sh

cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target Engine Kestrin-I2 Kestrin
# The engine first, then the sample game, which is an install component of its own: a plain install
# never writes a game's files, and the sample's files are brought up to date at every play, so the tour
# always shows what this build does.
cmake --install "$build_dir" --prefix "$game_dir" >/dev/null
cmake --install "$build_dir" --prefix "$game_dir" --component sample >/dev/null

if [[ -z "${DISPLAY:-}" ]]; then
    echo "play: no DISPLAY; the game is installed in $game_dir" >&2
    exit 1
fi

# The launcher finds the player relative to its working directory: start it from the game folder.
cd "$game_dir"
exec ./Kestrin
