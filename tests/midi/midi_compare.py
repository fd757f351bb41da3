"""Compares a Standard MIDI File with the file our export made of it.

Usage: midi_compare.py SOURCE EXPORT [--rest CONTROLLER=VALUE ...]
       midi_compare.py --played SOURCE RECORDED [--rest CONTROLLER=VALUE ...]

Both files are read strictly by python3-mido. Times are compared in the export's resolution
(its ticks per quarter note): every tempo change, note (on and off), program change and bank
select of the source must be in the export within one tick; every controller and pitch-bend
curve within one tick and one value step (a pitch-bend step is 128, the 7 bits the song keeps);
and the export writes nothing the source does not hold: before a channel's first value of a
controller, and for a controller the channel never sends, only the rest value given with --rest
(the instrument's entries and the track's volume and pan at rest; pitch bend at its centre), and
no program, bank, note or tempo of its own. Prints one line per difference and "ok" when there is
none; the exit status is 1 when a difference was found.

With --played the second file lists what the recording MIDI port received while the imported song
played, a line "ms status data1 data2" per message: programs, banks, controllers and bends are
compared at their milliseconds, through the source's tempo map, within one tick of 96 a quarter
at the tempo there and the clock's millisecond.
"""
import sys

import mido

BEND_STEP = 128


def add_channel_message(out, m, t):
    """Files a program change, bank select, other controller or pitch bend at time t."""
    if m.type == "program_change":
        out["program"].append((m.channel, t, m.program))
    elif m.type == "control_change" and m.control in (0, 32):
        out["bank"].append((m.channel, t, m.control, m.value))
    elif m.type == "control_change":
        out["cc"].setdefault((m.channel, m.control), []).append((t, m.value))
    elif m.type == "pitchwheel":
        out["bend"].setdefault(m.channel, []).append((t, m.pitch))


def events(path, resolution):
    f = mido.MidiFile(path, clip=False)
    scale = resolution / f.ticks_per_beat
    out = {"tempo": [], "notes": [], "program": [], "bank": [], "cc": {}, "bend": {}}
    pending = {}
    for track in f.tracks:
        now = 0
        for m in track:
            now += m.time
            t = now * scale
            if m.type == "set_tempo":
                out["tempo"].append((t, m.tempo))
            elif m.type == "note_on" and m.velocity > 0:
                pending.setdefault((m.channel, m.note), []).append((t, m.velocity))
            elif m.type in ("note_on", "note_off"):
                started = pending.get((m.channel, m.note))
                if started:
                    on, velocity = started.pop(0)
                    out["notes"].append((m.channel, m.note, on, t, velocity))
            else:
                add_channel_message(out, m, t)
    for key in ("tempo", "notes", "program", "bank"):
        out[key].sort()
    for curves in (out["cc"], out["bend"]):
        for k in curves:
            curves[k].sort(key=lambda e: e[0])
    return out, f.ticks_per_beat


def changes(curve):
    """The points where a step curve takes a new value (the first point always)."""
    out = []
    for t, v in curve:
        if out and out[-1][1] == v:
            continue
        if out and out[-1][0] == t:
            out[-1] = (t, v)
        else:
            out.append((t, v))
    return out


def value_near(curve, t, near):
    """Every value the step curve holds near t."""
    values = set()
    held = None
    for at, v in curve:
        if at < t and not near(at, t):
            held = v
        elif near(at, t):
            values.add(v)
    if held is not None:
        values.add(held)
    return values


def matched(wanted, found, same):
    """Pairs each wanted entry with one found entry; returns the unmatched of both."""
    left = list(found)
    missing = []
    for w in wanted:
        for i, f in enumerate(left):
            if same(w, f):
                del left[i]
                break
        else:
            missing.append(w)
    return missing, left


def source_in_ms(path, resolution):
    """The source's programs, banks, controllers and bends at their milliseconds (through its tempo
    map), and per event the length of one tick of `resolution` ticks a quarter there, in ms."""
    f = mido.MidiFile(path, clip=False)
    out = {"tempo": [], "notes": [], "program": [], "bank": [], "cc": {}, "bend": {}}
    ticks = []
    now = 0.0
    tempo = 500000
    for m in f:
        now += m.time * 1000.0
        if m.type == "set_tempo":
            tempo = m.tempo
        ticks.append((now, tempo / 1000.0 / resolution))
        add_channel_message(out, m, now)
    return out, ticks


def recorded(path):
    """What the recording MIDI port received: lines of "ms status data1 data2" (ms from the song's
    start; sent before it: -1)."""
    out = {"tempo": [], "notes": [], "program": [], "bank": [], "cc": {}, "bend": {}}
    for line in open(path):
        ms, status, d1, d2 = (int(x) for x in line.split())
        # Sent when the port opened: programs and banks count as the song's start, controller
        # values as rest values before anything of the song.
        t = ms if ms >= 0 else -1000.0
        kind, channel = status & 0xF0, status & 15
        if kind == 0xC0:
            out["program"].append((channel, max(0, ms), d1))
        elif kind == 0xB0 and d1 in (0, 32):
            out["bank"].append((channel, max(0, ms), d1, d2))
        elif kind == 0xB0:
            out["cc"].setdefault((channel, d1), []).append((t, d2))
        elif kind == 0xE0:
            out["bend"].setdefault(channel, []).append((t, (d2 << 7 | d1) - 8192))
    return out


def compare_played(source_path, recorded_path, rest, resolution=96):
    src, ticks = source_in_ms(source_path, resolution)
    out = recorded(recorded_path)

    def tick_at(t):
        length = ticks[0][1] if ticks else 5.0
        for at, ms in ticks:
            if at > t:
                break
            length = ms
        return length

    # One tick of the export's resolution at the tempo there, and the millisecond of the clock.
    return compare_events(src, out, rest, lambda a, b: abs(a - b) <= tick_at(min(a, b)) + 1.0, False)


def compare(source_path, export_path, rest):
    resolution = mido.MidiFile(export_path, clip=False).ticks_per_beat
    src, _ = events(source_path, resolution)
    out, _ = events(export_path, resolution)
    return compare_events(src, out, rest, lambda a, b: abs(a - b) <= 1.0 + 1e-9, True)


def compare_events(src, out, rest, near, whole):
    problems = []

    # The tempo map: each change of the source where the export has it (equal tempos merged).
    def tempo_changes(entries):
        return changes([(t, tempo) for t, tempo in entries])
    missing, extra = matched(tempo_changes(src["tempo"]) if whole else [], tempo_changes(out["tempo"]),
                             lambda w, f: near(w[0], f[0]) and abs(60e6 / w[1] - 60e6 / f[1]) <= 0.011)
    problems += ["tempo missing at %.2f: %d" % m for m in missing]
    problems += ["tempo of its own at %.2f: %d" % e for e in extra]

    missing, extra = matched(src["notes"], out["notes"],
                             lambda w, f: w[0] == f[0] and w[1] == f[1] and near(w[2], f[2])
                             and near(w[3], f[3]) and w[4] == f[4])
    problems += ["note missing: channel %d key %d on %.2f off %.2f velocity %d" % m for m in missing]
    problems += ["note of its own: channel %d key %d on %.2f off %.2f velocity %d" % e for e in extra]

    for kind in ("program", "bank"):
        # Repeats of the value in force change nothing.
        def firsts(entries):
            seen, kept = {}, []
            for e in entries:
                key = e[0] if kind == "program" else (e[0], e[2])
                if seen.get(key) == e[-1]:
                    continue
                seen[key] = e[-1]
                kept.append(e)
            return kept
        missing, extra = matched(firsts(src[kind]), firsts(out[kind]),
                                 lambda w, f: w[0] == f[0] and near(w[1], f[1]) and w[2:] == f[2:])
        problems += ["%s missing: %s" % (kind, m) for m in missing]
        problems += ["%s of its own: %s" % (kind, e) for e in extra]

    def curves(name, a, b, step, rest_of):
        for key, curve in a.items():
            got = b.get(key, [])
            for t, v in changes(curve):
                held = value_near(got, t, near)
                if not any(abs(v - h) <= step for h in held):
                    problems.append("%s %s: %d at %.2f missing (written: %s)" % (name, key, v, t, changes(got)[:12]))
            for at, value in got:
                if at < curve[0][0] and not near(at, curve[0][0]):
                    continue  # before the source's first value: checked as a rest value below
                held = value_near(curve, at, near)
                if not any(abs(value - h) <= step for h in held):
                    problems.append("%s %s: %d at %.2f is not the source's (%s)" % (name, key, value, at, sorted(held)))
        for key, curve in b.items():
            # Before the source's first value, and where it never sends one, only the rest
            # value that the song holds for the channel.
            first = a[key][0][0] if key in a else None
            allowed = rest_of(key)
            for at, value in curve:
                if first is not None and (at >= first or near(at, first)):
                    continue
                if allowed is None or value != allowed:
                    problems.append("%s %s: %d at %.2f, which the source never sends" % (name, key, value, at))

    curves("controller", src["cc"], out["cc"], 1, lambda key: rest.get(key[1]))
    curves("pitch bend", src["bend"], out["bend"], BEND_STEP, lambda key: 0)
    return problems


def main():
    args = sys.argv[1:]
    played = args[:1] == ["--played"]
    if played:
        args = args[1:]
    rest = {}
    if "--rest" in args:
        at = args.index("--rest")
        for item in args[at + 1:]:
            controller, value = item.split("=")
            rest[int(controller)] = int(value)
        args = args[:at]
    problems = (compare_played if played else compare)(args[0], args[1], rest)
    for p in problems:
        print(p)
    if problems:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
