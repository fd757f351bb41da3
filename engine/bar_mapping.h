// Bar mapping: which grid row a song bar plays and where it starts, the last used bar, steps per
// bar and the mix-buffer division in effect.
#pragma once

#include <atomic>
#include <cstdint>

// The loop mapping: a run that plays fixed-length bars from a first grid row, wrapping after a
// length in bars (0 = no wrap), from a first song bar on. Mixdown, MIDI-file export, the note
// editors' bar render, previews and the latency test set it for their own runs; the play-range
// layout clears it.
struct BarLoopMapping {
  int16_t on;
  int64_t framesPerBar;
  int16_t firstRow;
  int16_t length;
  int16_t firstSongBar;
};
extern BarLoopMapping LoopMapping;

// The pre-render's coarser division while it renders, 0 = none.
extern std::atomic<uint16_t> BuffersPerBarOverride;

void SetBarLoopMapping(int16_t on, int64_t framesPerBar, int16_t firstRow, int16_t length,
                       int16_t firstSongBar);

// The grid row a song bar plays: -1 for a negative bar or past the end, -2 for a count-in bar.
int MapSongBar(int songBar);
// The first frame of a song bar from the play start (0 for a negative bar, -1 past the end).
int64_t BarStartSample(int songBar);

// The mix buffers per bar in effect for a render: the pre-render's override when set, else
// MixBuffersPerBar.
uint16_t BuffersPerBar();
// The mix buffers per bar of playback (MixBuffersPerBar, at least 1): what engine positions, the
// buffers and their meter points go by, also while a pre-render renders at its own division.
uint16_t PlaybackBuffersPerBar();

// Steps per bar of a track's sequence: 24 on a triplet grid (or an effect pattern of steps at
// another resolution than 32), else 32; 32 for a track outside the table.
int StepsPerBar(int track);
// One past the last grid row that holds something: a cell of a track enabled for playback (any
// track with allTracks), a tempo change or a bookmark; 1 when the grid is empty.
int LastUsedBar(bool allTracks);

// After a track's sounds moved from one bar range to another: the plug-in automation follows
// (while stopped) and the effect values cached for the range are dropped.
void MoveTrackSoundRange(int16_t track, int from, int to);
