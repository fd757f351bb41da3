"""Writes a Standard MIDI File with python3-mido, as another program would: format 1, 480 ticks a
quarter, a tempo track (120, 90 from bar 3, 140 from bar 4), a cello on channel 1 (bank 2 / 5,
program 48) with its volume, pan and expression curves and a bend up and back, a bass on
channel 2 (bank 0 / 1, program 33) with a volume curve and a bend down, and drums on channel 10
(bank 1, kit 25) with a pan curve.

Usage: outside_midi_file.py OUTPUT.mid
"""
import mido, sys
f = mido.MidiFile(type=1, ticks_per_beat=480)
tempo = mido.MidiTrack(); f.tracks.append(tempo)
tempo.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
tempo.append(mido.MetaMessage('set_tempo', tempo=666667, time=3840))
tempo.append(mido.MetaMessage('set_tempo', tempo=428571, time=1920))
def track(events):
    t = mido.MidiTrack(); f.tracks.append(t)
    now = 0
    for at, m in sorted(events, key=lambda e: e[0]):
        t.append(m.copy(time=at - now)); now = at
cc = lambda ch, n, v: mido.Message('control_change', channel=ch, control=n, value=v)
cello = [(0, cc(0, 0, 2)), (0, cc(0, 32, 5)), (0, mido.Message('program_change', channel=0, program=48))]
for i in range(16):
    cello.append((1920 + i * 120, cc(0, 7, 100 - 4 * i)))
    cello.append((3840 + i * 120, cc(0, 10, 20 + 5 * i)))
    cello.append((i * 240, cc(0, 11, 127 - 5 * i)))
    cello.append((1920 + i * 60, mido.Message('pitchwheel', channel=0, pitch=min(8191, i * 512))))
    cello.append((2880 + i * 60, mido.Message('pitchwheel', channel=0, pitch=max(0, 8191 - i * 512))))
for bar in range(5):
    for beat in range(4):
        at = bar * 1920 + beat * 480
        cello.append((at, mido.Message('note_on', channel=0, note=48 + beat * 2 + bar, velocity=70 + beat * 10)))
        cello.append((at + 360, mido.Message('note_off', channel=0, note=48 + beat * 2 + bar, velocity=0)))
track(cello)
bass = [(0, cc(1, 0, 0)), (0, cc(1, 32, 1)), (0, mido.Message('program_change', channel=1, program=33))]
for i in range(8):
    bass.append((5760 + i * 120, mido.Message('pitchwheel', channel=1, pitch=-i * 1024)))
    bass.append((i * 480, cc(1, 7, 110 - 8 * i)))
for bar in range(5):
    bass.append((bar * 1920, mido.Message('note_on', channel=1, note=36 + bar, velocity=90)))
    bass.append((bar * 1920 + 1800, mido.Message('note_off', channel=1, note=36 + bar, velocity=0)))
track(bass)
drums = [(0, cc(9, 0, 1)), (0, mido.Message('program_change', channel=9, program=25))]
for i in range(8):
    drums.append((i * 960, cc(9, 10, 40 + 6 * i)))
for step in range(40):
    at = step * 240
    key = 36 if step % 4 == 0 else 38 if step % 4 == 2 else 42
    drums.append((at, mido.Message('note_on', channel=9, note=key, velocity=100)))
    drums.append((at + 60, mido.Message('note_off', channel=9, note=key, velocity=0)))
track(drums)
f.save(sys.argv[1])
