#!/bin/sh
# SPDX-License-Identifier: MIT
# run.sh MODE VARNHOLT_SOURCE PROJECT_SOURCE EXAMPLE GENERATOR CC CXX:
# configures and builds the embedding project in a fresh folder, embedding
# Varnholt by MODE (subdirectory or fetchcontent), then runs its host.
set -eu
mode=$1 varnholt=$2 project=$3 example=$4 generator=$5 cc=$6 cxx=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$project" -B "$work" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DVARNHOLT_EMBED="$mode" -DVARNHOLT_SOURCE="$varnholt"
cmake --build "$work" --parallel 3
"$work/host" "$example"
