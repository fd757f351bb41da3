# "Example Song" played through "MME to ASIO Converter", as a person plays it: "qxasio.dll" in the
# program folder, enabled in [ASIO Disabled] and chosen as the first output; the converter plays
# through the waveOut device, which playback_lib.sh records and compares as for waveOut.
source "$(dirname "$0")/playback_lib.sh"
CONVERTER=$(cd "$(dirname "$E2E_BUILT_EXE")/../asiodrivers" && pwd)/qxasio.dll
[ -f "$CONVERTER" ] || e2e_fail "qxasio.dll is not built"

# Into the installation the script starts, enabled there.
add_converter() {
  cp "$CONVERTER" "$E2E_INSTALL_DIR/" || e2e_fail "qxasio.dll could not be copied"
  local folder="Z:${E2E_INSTALL_DIR//\//\\}"
  PLAYBACK_INI_MORE=$(printf '[ASIO Disabled]\r\n%s\\qxasio.dll=0\r\n' "$folder")
}
PLAYBACK_PREPARE=add_converter
PLAYBACK_DEVICE="MME to ASIO Converter"
playback_run asio_converter
echo "PASS: MME to ASIO Converter playback"
