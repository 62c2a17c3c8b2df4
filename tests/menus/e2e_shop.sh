#!/usr/bin/env bash
# The demo game's shop in a real window under Xvfb: the merchant on the path
# north-west of the start opens the shop; a potion is bought (100 Gold to 90),
# sold back (90 to 95) and the party rests at the inn for 30 (95 to 65). Each
# screen is saved with the player's own screenshot key (exact page pictures)
# and the money and prices are read off them with the game's own font. The
# pictures are kept in the folder named by E2E_KEEP (when set) for a person
# to look at.
# Arguments: the talemill binary and the build folder.
set -u
talemill="$(realpath "${1:?usage: e2e_shop.sh TALEMILL BUILD_DIR}")"
build="$(cd "${2:?usage: e2e_shop.sh TALEMILL BUILD_DIR}" && pwd)"

source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert python3
e2e_workspace
keep() { if [ -n "${E2E_KEEP:-}" ]; then mkdir -p "$E2E_KEEP" && cp "$e2e_work"/run/shop_*.bmp "$E2E_KEEP"/ 2>/dev/null; fi; }
trap 'keep; e2e_cleanup' EXIT
e2e_start_xvfb

# The demo with its wanderers standing still, so none walks between the hero
# and the merchant, and the pond still, so that a screen that stops changing
# has settled.
e2e_still_demo "$build"
e2e_start_player "$talemill" "$e2e_work/run/demo.rpg"
work="$e2e_work/run"


key() {
  xdotool windowfocus --sync "$e2e_window" 2>/dev/null
  e2e_key "$1"
}


# The newest screenshot after the player's own key (an exact picture of the page).
shot=""
screenshot() {
  key F12
  shot="$(ls "$work"/demo*.bmp 2>/dev/null | sort | tail -n 1)"
  [ -n "$shot" ]
}

# Does the screenshot show each text? (See e2e_text.py for the wishes.)
shows() { PYTHONPATH="$e2e_python_path" python3 "$e2e_python_path/e2e_text.py" "$shot" "$work/demo.rpg" "$@"; }

give_up() {
  mkdir -p "$build/e2e_shop"
  cp "$work"/shop_*.bmp "$build/e2e_shop/" 2>/dev/null
  [ -n "$shot" ] && cp "$shot" "$build/e2e_shop/last.bmp"
  tail -n 20 "$work/err.txt"
  e2e_fail "$* (screenshots kept in $build/e2e_shop)"
}

# Screenshots until one shows every text asked for (at most TRIES, 40 unless
# set: about 10 s); it becomes shop_NAME.bmp.
seen() {
  local name="$1"
  shift
  for _ in $(seq 1 "${TRIES:-40}"); do
    if screenshot && shows "$@"; then
      cp "$shot" "$work/shop_$name.bmp"
      echo "ok $name: $*"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
wait_for() { seen "$@" || give_up "$1 never showed: ${*:2}"; }

convert -size 640x400 xc:black "$work/black.png"
e2e_settled "$work/title.png" "$work/black.png" || e2e_fail "the title screen never appeared"
key Return        # without saves a new game starts on the meadow
E2E_THRESHOLD=2000 e2e_settled "$work/meadow.png" "$work/black.png" "$work/title.png" || give_up "the map never appeared"
# The map's name shows at the foot of the screen for a while after the map is
# entered, and the shop's boxes are translucent: a text read off a shop screen
# opened before it is gone would have the name showing through it. The name
# is waited out on the map first (a fast build gets to the shop well before).
TRIES=100 wait_for name_gone "!Meadow@c160,180"
key Up            # from (8, 6) onto the path
E2E_THRESHOLD=500 e2e_settled "$work/walked.png" "$work/meadow.png" || give_up "the hero did not step up"
# The merchant stands west of the hero now, so Left only turns the hero to
# him; the use key opens his text box.
greeting="Welcome! Buy, sell, or rest a while.@*,*"
for _ in $(seq 1 5); do
  key Left
  key Return
  TRIES=6 seen greeting "$greeting" && break
done
[ -f "$work/shop_greeting.bmp" ] || give_up "the merchant's text box never showed"

money() { echo "$1 Gold@b240,15"; }    # the money on the Buy and Hire screen
key Return        # the box's after-effect opens the shop
wait_for menu "Meadow Shop@c160,85" "Buy@c160,109" "Sell@c160,119" "Inn@c160,129" "Exit@c160,139"
key Return
wait_for buy "$(money 100)" "Potion@10,15" "Herb@10,25" "10 Gold@c160,182"
# The cap's details name the slot it fits; then back up to the potion (the
# cursor stops at either end, so a repeated key does no harm).
for _ in $(seq 1 6); do key Down; TRIES=6 seen cap "Equip: Head@c240,40" && break; done
[ -f "$work/shop_cap.bmp" ] || give_up "the cap's slot was never named"
for _ in $(seq 1 6); do key Up; TRIES=6 seen back_to_potion "Potion@c240,30" && break; done
[ -f "$work/shop_back_to_potion.bmp" ] || give_up "the cursor never came back to the potion"
key Return        # a potion for 10
wait_for bought "$(money 90)" "!$(money 100)"
key Escape
wait_for menu_again "Meadow Shop@c160,85"
key Down
key Return
wait_for sell "90 Gold@e310,1" "Worth 5 Gold@c160,175"
key Return        # the potion back for 5
wait_for sold "95 Gold@e310,1" "!90 Gold@e310,1"
key Escape
wait_for menu_after_sale "Meadow Shop@c160,85"
key Down
key Return
wait_for inn "THE INN COSTS 30 Gold@c160,70" "You have 95 Gold@c160,80" "Pay@c160,94" "Cancel@c160,102"
key Return        # pay; the screen fades out and back in to the menu
wait_for menu_after_inn "Meadow Shop@c160,85"
# Keys pressed while the screen fades back in may be missed: the cursor stops
# at Buy, so Up again does no harm, and Return is pressed until Buy opens.
for _ in $(seq 1 5); do
  key Up
  key Up
  key Return
  TRIES=10 seen after_inn "$(money 65)" "!$(money 95)" && break
done
[ -f "$work/shop_after_inn.bmp" ] || give_up "Buy never opened after the inn"
key Escape
key Escape
exit 0
