#!/usr/bin/env bash
# Fails when a layer reaches past its place: the engine includes nothing above it, the kit only
# the engine, and no physics, navigation, window or graphics library name appears above the
# engine (the desktop front end in apps/quillmoor is the one place that drives SDL and OpenGL),
# and the kit, the game and the monetization library touch stored keys only through a key table.
# Usage: check_layers.sh SOURCE_DIR
set -u
root=${1:?source directory}
cd "$root" || exit 2
status=0

check() {  # check "what" "pattern" paths...
    local what=$1 pattern=$2
    shift 2
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$@" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$what:"
        echo "$hits"
        status=1
    fi
}

check "engine includes a higher layer" '#include "(kit|game|monetization|services|apps|tests)/' engine
check "kit includes more than the engine" '#include "(game|monetization|services|apps|tests)/' kit
check "monetization or services include the game or the kit" '#include "(game|kit|apps|tests)/' monetization services

above="kit game monetization services apps/host apps/quillmoor-sim"
# shellcheck disable=SC2086
check "a library header above the engine" \
    '#include <(btBullet|Bullet[A-Za-z]*/|LinearMath/|bullet/|Recast|Detour|recastnavigation|SDL|GL/|epoxy/|stb_)' $above
# shellcheck disable=SC2086
check "a library name above the engine" \
    '\b(bt[A-Z][A-Za-z]+|dt[A-Z][A-Za-z]+|rc[A-Z][a-z][A-Za-z]+|SDL_[A-Za-z_]+|gl[A-Z][a-z][A-Za-z]*\(|GL_[A-Z_]+)\b' $above

# Stored keys are read and written through a key table: the game's (game/progression/StoredKeys)
# in the kit and the game, the library's own (monetization/MonetizationKeys) in monetization.
keyed='prefs\(\)|(Get|Set)(Int|String)\("|(HasKey|DeleteKey)\("'
hits=$( (grep -rnE --include='*.h' --include='*.cpp' "$keyed" kit game 2>/dev/null |
           grep -v '^game/progression/StoredKeys\.'
         grep -rnE --include='*.h' --include='*.cpp' "$keyed" monetization 2>/dev/null |
           grep -v '^monetization/MonetizationKeys\.') )
if [ -n "$hits" ]; then
    echo "a stored key read or written around the key table:"
    echo "$hits"
    status=1
fi

[ $status -eq 0 ] && echo "layers are clean"
exit $status
