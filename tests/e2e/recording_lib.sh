# Sourced by the recording scripts after e2e_lib.sh: the recording window as a person reaches it
# (the fourth button of the option strip), its caption and the Record button; and the test kit's
# loopback ASIO driver registered in the session's prefix.
layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout "$1")" ]; }
caption_is() { xdotool getwindowname "$rec" 2>/dev/null | grep -qx " $1"; }
expect_caption() { e2e_until 20 caption_is "$1" || e2e_fail "caption '$(xdotool getwindowname "$rec")', not ' $1'"; }
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.5; }

# Once start-up is done: clicks the option strip's recording button and waits for the window.
# Sets rec (the window), RX RY RW RH ROWS (its client area and rows), bottom (the top of its
# bottom row) and record_x record_y (the Record button). $1 names the screenshot of a failure.
recording_open_window() {
  e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
  e2e_until 20 has_layout optionstrip || e2e_fail "no option strip logged"
  sleep 1
  local origin_x origin_y strip
  read -r _ _ _ _ _ _ _ _ _ _ _ origin_x origin_y <<<"$(layout layout)"
  read -r _ strip <<<"$(layout optionstrip)"
  click_at $(( origin_x + 143 )) $(( origin_y + strip + 9 ))
  rec=$(e2e_wait_window '^ Audio Recording - ' 20) || { e2e_screenshot "$1"; e2e_fail "no recording window"; }
  e2e_until 10 has_layout recording || e2e_fail "the recording window logged no layout"
  read -r _ RX RY RW RH ROWS <<<"$(layout recording)"
  bottom=$(( RY + ROWS * 32 ))
  record_x=$(( RX + RW - 42 )); record_y=$(( bottom + 16 ))
}

# Registers the loopback driver with 2 outputs, 2 inputs and 512-frame buffers; further values
# of its key follow as name=REG_DWORD-number or name=text. Sets WIN_LOOPBACK (its Windows path)
# and ASIO_ENABLED (the [ASIO Disabled] section that enables it).
loopback_register() {
  local dll
  dll=$(cd "$(dirname "$E2E_BUILT_EXE")/../asiodrivers" && pwd)/corvina_asio_loopback.dll
  [ -f "$dll" ] || e2e_fail "the loopback driver is not built"
  WIN_LOOPBACK="Z:${dll//\//\\}"
  ASIO_ENABLED=$(printf '[ASIO Disabled]\r\n%s=0\r\n' "$WIN_LOOPBACK")
  "$E2E_WINE" regsvr32 /s "$WIN_LOOPBACK" >/dev/null 2>&1 || e2e_fail "the loopback driver did not register"
  local key='HKLM\Software\ASIO\Corvina Loopback' value
  for value in Outputs=2 Inputs=2 BufferSize=512 "$@"; do
    if [[ ${value#*=} =~ ^[0-9]+$ ]]; then
      "$E2E_WINE" reg add "$key" /v "${value%%=*}" /t REG_DWORD /d "${value#*=}" /f >/dev/null 2>&1
    else
      "$E2E_WINE" reg add "$key" /v "${value%%=*}" /d "${value#*=}" /f >/dev/null 2>&1
    fi
  done
}

# The loopback driver's input file in folder $1: $2 s of silence, $3 s of pink noise (also kept as
# known.wav and known.raw), then $4 s of silence; 44100 Hz 16-bit stereo raw, undithered.
loopback_input() {
  sox -n -r 44100 -c 2 -b 16 "$1/known.wav" synth "$3" pinknoise vol 0.25 || e2e_fail "no known file"
  sox -D -n -r 44100 -c 2 -b 16 -e signed -t raw "$1/lead.raw" trim 0 "$2"
  sox -D -n -r 44100 -c 2 -b 16 -e signed -t raw "$1/tail.raw" trim 0 "$4"
  sox -D "$1/known.wav" -t raw "$1/known.raw"
  cat "$1/lead.raw" "$1/known.raw" "$1/tail.raw" >"$1/input.raw"
}
