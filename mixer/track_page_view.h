// The one-track mixer pages as their windows show them: the track-settings page (slot 4: a
// sample track's envelope rows and graph; other tracks have no rows) and the equaliser page
// (slot 6: one row per band of an equaliser track). Geometry, painting, the press, drag and
// release of their rows; the values themselves are track_pages.h's.
#pragma once

#include <cstdint>
#include <string>

#include "mixer/mixer_strips.h"
#include "ui/draw_surface.h"

constexpr int TrackSettingsSlot = 4;
constexpr int EqualiserSlot = 6;
// The rows of the one-track pages (these two and the note settings page): the fader's left end
// and length, and the reset box's left edge (98..110).
constexpr int PageFaderX = 130, PageFaderLength = 128, PageResetX = 98, PageXgResetX = 108;

// Slots 4 and 6.
bool IsTrackPageSlot(int slot);
// The rows of a page for `PageTrack`: slot 4 four for a sample track, else one (the text that
// says there is nothing to set); slot 6 the equaliser's band count.
int TrackPageItemCount(int slot);
// The client size of a page's window for its rows (knob width K from the scheme).
MixerClientSize TrackPageClientSize(int slot);
// "Track %d %s Envelope" (sample tracks), "Track %d %s Midi Volume" (MIDI tracks), "Track %d %s
// Settings" (others) on slot 4; "Equaliser Settings" on slot 6.
void BuildTrackPageTitle(int slot, char* out, int size);
// The client y of a row's top (an XG effect track's rows under its type row).
int TrackPageRowTop(int slot, int row);
// The label of an XG effect track's type choice: "Chorus Type", "Reverb Type", "Variation Type"
// or "Insertion Type" by the block it drives; "" for other tracks.
std::string XgTypeLabel(int16_t track);
// The band combo's entries and the band index each gives.
extern const char* const EqBandChoiceNames[4];

// Draws a whole page (header, rows, the envelope graph); only >= 0 draws that row's fader and
// value alone.
void PaintTrackPage(DrawSurface& s, int slot, int only);

// A press (mode 0) or a move while pressed (mode 1) at a client point of a page: the row under
// it takes the fader position (or its reset value from the reset box) at once; the press takes
// the track's undo snapshot. Answers the row written, -1 none.
int DragTrackPage(int x, int y, int slot, int mode);
// The release: the drag's undo step is committed with the track selected; a MIDI track's page
// sends its volume and pan to its channel.
void TrackPageButtonUp(int slot);
