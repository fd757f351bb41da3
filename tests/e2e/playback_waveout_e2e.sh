# "Example Song" played through the first MME (waveOut) output, as a person plays it: see
# playback_lib.sh.
PLAYBACK_DEVICE=""
source "$(dirname "$0")/playback_lib.sh"
playback_run waveout
echo "PASS: waveOut playback"
