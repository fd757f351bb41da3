# "Example Song" played through a DirectSound output ("DirectX PulseAudio" chosen in [Audio]
# "DeviceOutName1"), as a person plays it: see playback_lib.sh.
PLAYBACK_DEVICE="DirectX PulseAudio"
source "$(dirname "$0")/playback_lib.sh"
playback_run directsound
echo "PASS: DirectSound playback"
