#!/usr/bin/env bash
# Fails when a file includes a header from a folder above its own. The
# folders, from the ground up (bank and games share a level and may not
# include each other):
#   util < seams < storage < log < host < term < bank, games < core, admin
# core (the door's visit) and admin (the sysop's tool, kavro-admin) share
# the top: each composes the layers below for its own program and neither
# includes the other.
# A file in src/testing/ (test support) is held to the level of the highest
# folder it includes, so a test that includes it is checked against that.
#
# Inside term/ the rooms are checked too: the caller's line (term/line/),
# the sysop's console (term/console/) and the prompts and screens
# (term/screen/), with the Terminal they are all handed in term/ itself.
# The line includes no other room; the console only the Terminal; the
# Terminal (the terminal room, term/ itself) only the line, whose port
# table it holds; the screens any of them. The line and the console meet
# only in the one wait (term/screen/wait), which is a screen's: neither
# includes a screen, nor the other. A src/testing/ header counts as every room it reaches.
# Usage: scripts/check-layers.sh [src-dir]
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
declare -A level=([util]=0 [seams]=1 [storage]=2 [log]=3 [host]=4 [term]=5 [bank]=6 [games]=6 [core]=7 [admin]=7)

# The level of each src/testing/ header: the highest folder it includes,
# directly or through another testing header.
declare -A testing_level
testing_of() {
  local file=$1 name
  name=$(basename "$file")
  [ -n "${testing_level[$name]:-}" ] && { echo "${testing_level[$name]}"; return; }
  testing_level[$name]=0  # cuts include cycles
  local top=0 inc dir l
  while read -r inc; do
    dir=${inc%%/*}
    if [ "$dir" = testing ]; then
      l=$(testing_of "$src/$inc")
    else
      l=${level[$dir]:-0}
    fi
    [ "$l" -gt "$top" ] && top=$l
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
  testing_level[$name]=$top
  echo "$top"
}

status=0
for dir in "${!level[@]}"; do
  [ -d "$src/$dir" ] || continue
  own=${level[$dir]}
  while IFS= read -r -d '' file; do
    while IFS=: read -r line inc; do
      target=${inc%%/*}
      if [ "$target" = testing ]; then
        l=$(testing_of "$src/$inc")
      elif [ -n "${level[$target]:-}" ]; then
        l=${level[$target]}
      else
        continue
      fi
      if [ "$l" -gt "$own" ] || { [ "$l" -eq "$own" ] && [ "$target" != "$dir" ] && [ "$target" != testing ]; }; then
        echo "${file#"$src"/}:$line: includes $inc from above its folder ($dir)"
        status=1
      fi
    done < <(grep -n '^#include "' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
  done < <(find "$src/$dir" -name '*.h' -print0 -o -name '*.cc' -print0)
done
# The rooms of term/: which rooms a file of each may include.
declare -A room_may=([line]="line" [console]="console terminal" [terminal]="terminal line"
                     [screen]="screen terminal line console")
room_of() {
  case $1 in
    term/line/*) echo line ;;
    term/console/*) echo console ;;
    term/screen/*) echo screen ;;
    term/*/*) echo unknown ;;
    term/*) echo terminal ;;
  esac
}
# The term/ rooms a src/testing/ header reaches, directly or through
# another testing header.
declare -A testing_rooms
rooms_of_testing() {
  local file=$1 name
  name=$(basename "$file")
  [ -n "${testing_rooms[$name]+set}" ] && { echo "${testing_rooms[$name]}"; return; }
  testing_rooms[$name]=""  # cuts include cycles
  local found="" inc
  while read -r inc; do
    case $inc in
      testing/*) found+=" $(rooms_of_testing "$src/$inc")" ;;
      term/*) found+=" $(room_of "$inc")" ;;
    esac
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
  testing_rooms[$name]=$found
  echo "$found"
}
if [ -d "$src/term" ]; then
  while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    own=$(room_of "$rel")
    while IFS=: read -r line inc; do
      case $inc in
        term/*) targets=$(room_of "$inc") ;;
        testing/*) targets=$(rooms_of_testing "$src/$inc") ;;
        *) continue ;;
      esac
      for target in $targets; do
        if [ "$own" = unknown ] || [ "$target" = unknown ]; then
          echo "$rel:$line: $inc: term/ has no room of that name (line, console, screen)"
          status=1
        elif [[ " ${room_may[$own]} " != *" $target "* ]]; then
          echo "$rel:$line: includes $inc, from the $target room into the $own room of term/"
          status=1
        fi
      done
    done < <(grep -n '^#include "' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
  done < <(find "$src/term" -name '*.h' -print0 -o -name '*.cc' -print0)
fi

[ $status -eq 0 ] && echo "layers: every include looks down, and term/'s rooms keep apart"
exit $status
