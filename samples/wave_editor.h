// The wave editor: the sample of one audio track drawn as a waveform in a pane under the track
// rows ("QXLEVEL"), with a strip of value cells and buttons above it that the main window shows.
// Dragging or typing its markers sets the part of the file the track plays (its sample window)
// or, in loop mode, the loop inside it. The reading, the peaks, the markers and the painting are
// here and Windows-free; the window itself lives in wave_editor_win.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "base/app_state.h"

struct TrackRecord;
class DrawSurface;

// The track the wave editor edits (-1 none) and its record. The record moves with the track
// table: the table's growth takes it again.
extern int16_t WaveEditorTrack;
extern TrackRecord* WaveEditorRecord;

constexpr int WavePeakCacheSize = 8;
// The least distance of the two markers, in frames.
constexpr int32_t WaveMinimumSelection = 100;
// The waveform's area inside the window: columns from x 4, rows from y 5.
constexpr int WaveLeftMargin = 4;
constexpr int WaveTopMargin = 5;

// Four rows of one value per column: highest and lowest of the left (or only) channel, highest
// and lowest of the right. A column without data holds highest -1 and lowest 1.
struct WavePeakRows {
  std::vector<int16_t> row[4];
  void Clear(int width);
};

struct WavePeakCacheEntry {
  int32_t first = -1;  // the view's first and last frame; -1 free
  int32_t last = -1;
  WavePeakRows rows;
};

struct WaveEditorView {
  WindowHandle window = nullptr;
  int32_t viewOffset = 0;   // file frame at the left edge
  int32_t viewLength = 0;   // file frames shown
  int32_t fullLength = 0;   // file frames of the whole file, kept while it is all shown
  int32_t startMarker = 0;  // frames from the view offset
  int32_t endMarker = 0;
  int16_t zoomMode = 0;     // 0 whole sample, 1 markers, 2 start, 3 end
  int16_t loopMode = 0;     // 0 "Play Length", 1 "Repeat Points"
  int16_t timeUnit = 0;     // 0 "Samples", 1 "Seconds", 2 "Bars", 3 "1/16ths"
  float rateRatio = 1.0f;   // frames at the engine rate per file frame
  bool stereo = false;
  int width = 0;            // columns: window width - 14
  int height = 0;           // rows: window height - 10
  WavePeakRows peaks;
  WavePeakCacheEntry cache[WavePeakCacheSize];
  int playCursor = -1;      // column, -1 none
  int dragging = 0;         // 0 none, 1 start, 2 end
  bool lengthChanged = false;  // the next apply estimates the track's tempo
  bool creating = false;
  bool fieldMode = false;
  bool tempoUpdate = false;
  int16_t pressedPart = -1;   // the strip part drawn pressed
  int16_t highlightedTool = -1;
};
extern WaveEditorView WaveView;

// ---- Opening and closing -----------------------------------------------------------------------
// Toggles the editor on a track: the same track closes it, another switches to it.
void OpenWaveEditor(int16_t track);
void CloseWaveEditor();
// Closes it when it shows that track, or always for a negative track.
void CloseWaveEditorOfTrack(int track);
bool WaveEditorIsOpen();
// The pane's place after the main window was laid out again.
void LayoutWaveEditor();
// After the track table moved: the record is taken again.
void RebindWaveEditorTrack();
// The y of the control strip in the main window, -1 while closed.
int WaveEditorStripTop();

// ---- The view -----------------------------------------------------------------------------------
// The derived window values of the edited track (file frames).
int32_t EditedSampleStart();
int32_t EditedSampleEnd();
int32_t EditedLoopStart();
int32_t EditedLoopEnd();
// Chooses the view by zoom and loop mode, reads the file and draws; reset clears the peak cache.
void SetWaveEditorRange(int reset);
// Folds a block of 16-bit stereo frames into the columns: frame i of the block is frame first + i
// of total frames spread over width columns. The first frame of a column sets its peaks, the
// following ones widen them. Mono keeps the right rows untouched.
void FoldWavePeaks(WavePeakRows& rows, int width, const int16_t* frames, int32_t count, int64_t first,
                   int64_t total, bool stereo);

// ---- Painting -----------------------------------------------------------------------------------
// Paints columns from..to of the waveform; full also draws the bevel round it and the strip.
void DrawWaveform(DrawSurface& s, int from, int to, bool full);
// The same on the window (natively on the test surface).
void RedrawWaveColumns(int from, int to);
// Paints a part of the control strip on the main window (0 all).
void DrawWaveMarkers(DrawSurface& s, int part);
void RedrawWaveMarkers(int part);
// The column of a view frame and the view frame of a window x.
int WaveColumnOfFrame(int32_t frame);
int32_t WaveFrameOfX(int x);

// ---- The markers --------------------------------------------------------------------------------
// The mouse in the waveform: press (moving false) picks a marker, moves follow, release applies.
void DragWaveMarker(int x, int y, bool moving);
void EndWaveMarkerDrag();
// Writes the markers to the track.
void ApplyWaveformSelection();
// The markers are not the whole sample, or a zoom is active.
bool IsWaveformSelectionTrimmed();
void ResetWaveformSelection();
// Moves the markers to the nearest zero crossings.
void SnapWaveMarker();
// The zero crossing of 16-bit stereo frames (left channel) near frame `from`: forward (start) the
// first rise above 0 after non-positive values, backward (end) the first fall; of the two frames
// at the crossing the one nearer 0. -1 when none in the block.
int32_t FindZeroCrossing(const int16_t* frames, int32_t count, int32_t from, bool forward);
// A typed value in the current unit for the start (71) or length (other) cell.
void SetMarkerFromValue(double value, int cell);
// Steps the start (71), length (75) or unit (77) cell once; 1 when it changed.
int NudgeWaveMarker(int code, int up);
// The text of the start cell (0), the length cell (1) or the unit (2).
void WaveMarkerText(char* out, int size, int kind);
// After a change that asks for it: estimates the track's tempo from its length.
void RestoreFullSampleLength();
// The strip's buttons (the song window's release handlers call these).
void ToggleWaveZoom(int mode);
void ToggleWaveFieldMode();
void ToggleWaveTempoUpdate();
void PlayWaveSelection();

// Moves the wave editor's play cursor (main timer, while stopped).
void WaveEditorPlayCursorTick();

// ---- Platform -----------------------------------------------------------------------------------
// The "QXLEVEL" child of the main window (natively a stand-in handle).
WindowHandle CreateWaveEditorWindow(int x, int y, int width, int height);
void DestroyWaveEditorWindow(WindowHandle window);
void MoveWaveEditorWindow(WindowHandle window, int x, int y, int width, int height);
// A surface on the window, released with ReleaseWaveEditorSurface; null when none.
DrawSurface* WaveEditorSurface();
void ReleaseWaveEditorSurface(DrawSurface* s);
// Tests of the model put a maker of stand-in handles in place of the real window (null: the real
// one); the platform calls leave a handle that is no window alone.
using WaveWindowMaker = WindowHandle (*)(int x, int y, int width, int height);
void SetWaveEditorWindowMaker(WaveWindowMaker maker);
// Natively: the surface that stands for the window in tests (unused on Windows).
extern DrawSurface* NativeWaveEditorSurface;
// The focus goes back to the main window when the editor had it.
void ReturnWaveEditorFocus();

// ---- Song window neighbours ----------------------------------------------------------------------
// Opens the time-stretch window of a track.
void OpenTimestretchWindow(int track, int flag);
