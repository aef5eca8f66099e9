#!/bin/sh
# Refreshes the seed maps of fuzz_mapread from the golden cases' expected maps.
set -eu
cd "$(dirname "$0")"
for C in map_no_tiles map_areas map_items map_lifts_and_liquids map_panel_ids \
         trigger_exit_teleport trigger_damage trigger_timed_doors; do
    cp "../cases/$C/expected.map" "corpus_mapread/$C.map"
done
