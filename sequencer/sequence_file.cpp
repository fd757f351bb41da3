// Sequence files (".seq"), the note sequence of one track as older versions saved it. The file is
// read whole and every field checked into an image of its own before the track is touched: a
// damaged or hostile file leaves the track exactly as it was. Only then, under the track's hold,
// the checked notes and step settings go into the track.
#include "sequencer/sequence_file.h"

#include <algorithm>
#include <cstring>

#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_writer.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/track_windows.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

// Each version adds to the layout: 302 the sequence kind and a spare byte, 303 the play mode, 304
// the beat settings, 305 the pitch settings, and 306 notes of 26 bytes instead of 12.
constexpr int SeqFirstVersion = 301, SeqLastVersion = 306;
constexpr int SeqUndoAction = 200;

// Reads little-endian fields from a byte range; once a field runs past the end every later read
// fails too.
struct SeqReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool ok = true;
  bool Bytes(void* out, size_t n) {
    // A read that does not fit copies nothing and leaves the position alone. Since the position
    // never passes the size, the subtraction cannot wrap.
    if (!ok || size - at < n) return ok = false;
    std::memcpy(out, data + at, n);
    at += n;
    return true;
  }
  uint16_t U16() {
    // Zeroed first so that a failed read returns 0; callers can read several fields and test ok
    // once. Bytes 0x2D 0x01 give 45 + 256 = 301.
    uint8_t b[2] = {0, 0};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint8_t U8() {
    uint8_t b = 0;
    Bytes(&b, 1);
    return b;
  }
};

void SwapFields(int16_t& a, int16_t& b) { std::swap(a, b); }

bool AnyOddPosition(const NoteEvent* notes, int count) {
  for (int i = 0; i < count; ++i)
    if (notes[i].time & 1) return true;
  return false;
}

// True for an empty list too: the loop starts at the second note, so a null pointer with count 0
// is not read.
bool AllOnFirstRow(const NoteEvent* notes, int count) {
  for (int i = 1; i < count; ++i)
    if (notes[i].key != notes[0].key) return false;
  return true;
}

}  // namespace

// The image is cleared before anything else, so it can be passed to FreeSequenceFileImage after
// any status. On Ok the caller owns the notes, which stay null for an empty sequence. Null data
// counts as size 0 and ends as BadVersion.
SequenceFileStatus ParseSequenceFile(const uint8_t* data, size_t size, SequenceFileImage* out) {
  std::memset(out, 0, sizeof *out);
  SeqReader in{data, data ? size : 0};
  out->version = in.U16();
  if (!in.ok || out->version < SeqFirstVersion || out->version > SeqLastVersion)
    return SequenceFileStatus::BadVersion;
  const int v = out->version;
  // The reads follow the order of the fields in the file, so they cannot be rearranged. Fields an
  // older version lacks keep the zero from the clearing.
  if (v >= 304) out->hasBeatSettings = in.Bytes(out->beatSettings, sizeof out->beatSettings);
  if (v >= 305) out->hasPitchSettings = in.Bytes(out->pitchSettings, sizeof out->pitchSettings);
  if (v >= 302) {
    out->sequenceKind = in.U16();
    in.U8();  // spare
  }
  if (v >= 303) out->playMode = in.U16();
  out->steps = in.U16();
  out->triplet = in.U8();
  out->stepDivisor = in.U8();
  // Taken as signed, so a stored count of 32768 or more turns negative and is refused by the next
  // test, which also covers every header read above.
  const int16_t n = static_cast<int16_t>(in.U16());
  if (!in.ok || n < 0 || n > MaxTrackNotes || out->steps == 0) return SequenceFileStatus::Damaged;
  const size_t record = v == 306 ? 26 : 12;
  // Checked before allocating, so the count cannot ask for more notes than the file holds: 100 old
  // records need 1200 bytes left. Extra bytes after the notes are accepted.
  if ((size - in.at) / record < static_cast<size_t>(n)) return SequenceFileStatus::Damaged;
  out->noteCount = n;
  if (n == 0) return SequenceFileStatus::Ok;
  out->notes = static_cast<NoteEvent*>(HeapAllocZero(GeneralHeap, sizeof(NoteEvent) * static_cast<size_t>(n)));
  if (!out->notes) return SequenceFileStatus::NoMemory;
  for (int i = 0; i < n; ++i) {
    NoteEvent& e = out->notes[i];
    if (v == 306) {
      uint8_t raw[26] = {};
      in.Bytes(raw, sizeof raw);
      // The record is copied as raw memory, which makes the field layout of NoteEvent part of the
      // version 306 format.
      std::memcpy(&e, raw, sizeof e);
    } else {
      uint8_t raw[12] = {};
      in.Bytes(raw, sizeof raw);
      e.time = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
      e.key = static_cast<int8_t>(raw[2]);
      // Walks seven int16_t fields in a row, starting at fine, so their order and adjacency in
      // NoteEvent matter. Each signed byte is widened: 0xFF becomes -1. Bytes 10 and 11 of the
      // record are not used.
      int16_t* settings = &e.fine;  // offset, length, velocity, stereo, attack, detune, slide
      for (int k = 0; k < 7; ++k) settings[k] = static_cast<int8_t>(raw[3 + k]);
      e.triggerLength = 0;
    }
    // The engine's own fields start at rest whatever the file held.
    e.playMark = -1;
    e.playMark2 = -1;
    e.playFlag = 0;
    // One bad key rejects the whole file, and the notes are freed here because the caller gets no
    // usable image.
    if (e.key < 0 || e.key >= KeyRows) {
      FreeSequenceFileImage(out);
      return SequenceFileStatus::Damaged;
    }
  }
  // Positions in order; notes of one position keep the order they were saved in.
  std::stable_sort(out->notes, out->notes + n, [](const NoteEvent& a, const NoteEvent& b) { return a.time < b.time; });
  // Files up to 303 store velocity before length and slide before detune. The loop above reads all
  // short records in the newer order, so the two pairs are exchanged afterwards.
  if (v <= 303)
    for (int i = 0; i < n; ++i) {
      SwapFields(out->notes[i].length, out->notes[i].velocity);
      SwapFields(out->notes[i].detune, out->notes[i].slide);
    }
  return SequenceFileStatus::Ok;
}

// Also called for images whose notes are still null, as after NoMemory or an empty sequence. The
// count is cleared with the list so the two agree.
void FreeSequenceFileImage(SequenceFileImage* image) {
  if (!image) return;
  HeapFreeNull(GeneralHeap, &image->notes);
  image->noteCount = 0;
}

// Expects an image that ParseSequenceFile accepted, and the track's mixer lock held by the caller.
// The notes are copied, so the image remains the caller's to free. It returns false for a bad
// track number or when room for the notes cannot be reserved.
bool ApplySequenceFileImage(SequenceFileImage& image, int16_t track, int fromGrid) {
  if (track < 0 || track >= SongHead.TrackCount) return false;
  const int n = image.noteCount;
  // Room first: when the list cannot grow nothing of the file is taken.
  if (n > 0 && !ReserveTrackNotes(track, n)) return false;
  TrackRecord& r = Track(track);
  // Settings blocks the file does not have leave the track's own values in place.
  if (image.hasBeatSettings) std::memcpy(r.BeatSettings, image.beatSettings, sizeof r.BeatSettings);
  if (image.hasPitchSettings) std::memcpy(r.PitchSettings, image.pitchSettings, sizeof r.PitchSettings);
  r.Triplet = image.triplet ? 1 : 0;
  r.NoteLengthInSteps = image.stepDivisor ? image.stepDivisor : 1;
  // Replaces the list from its start; the track's earlier notes are not merged.
  if (n > 0) std::memcpy(BlocksOfTrack(track).Notes, image.notes, sizeof(NoteEvent) * static_cast<size_t>(n));
  r.NoteCount = static_cast<int16_t>(n);
  if (n == 0) r.LengthInBars = 1;

  if (fromGrid) {
    // One-pitch mode is on while the track's windows close and is taken back only if the notes use
    // more than one row. An empty sequence keeps it on.
    r.OnePitch = 1;
    CloseTrackWindows(track);
    if (!AllOnFirstRow(image.notes, n)) Track(track).OnePitch = 0;
  }
  // Files before 302 have kind 0 from the cleared image and so come through here. Other kinds keep
  // the track's step count and play mode.
  if (image.sequenceKind <= 1) {
    TrackRecord& t = Track(track);
    int steps = image.steps;
    if (t.OnePitch) {
      t.NoteLengthInSteps = 1;
      // The step count is worked out anew here: 16 steps, or 12 for triplets, doubled to 32 or 24
      // when some note sits on an odd position that the coarser grid would miss.
      if (fromGrid || steps == 1) {
        steps = t.Triplet ? 12 : 16;
        if (AnyOddPosition(image.notes, n)) steps *= 2;
      }
    }
    const int oldPlayMode = t.PatternPositionMode;
    // The play mode is one of the seven retrigger modes; another value leaves the track's.
    if (image.playMode <= 6) t.PatternPositionMode = static_cast<uint8_t>(image.playMode);
    // Needs the old step count, so the new one is stored only afterwards. Both one-pitch arguments
    // are the same, leaving the step count as the only difference to convert.
    ConvertTrackSteps(track, Track(track).Steps, Track(track).OnePitch, steps, Track(track).OnePitch);
    Track(track).Steps = static_cast<uint16_t>(steps);
    // The Sequence cell and the header cells show the new steps.
    DrawTrackRow(nullptr, track, 1);
    if (oldPlayMode != Track(track).PatternPositionMode) {
      SelectTrack(track);
      UpdateSequenceLength(track);
    }
  }
  SelectTrack(track);
  UpdateSequenceLength(track);
  return true;
}

// Reads the file into memory, parses it into an image and applies that image, with the mixer
// locked only for the last part. Message boxes come up outside the lock.
void LoadSequenceFile(const char* path, int16_t track, int fromGrid) {
  if (!path || track < 0 || track >= SongHead.TrackCount) return;
  BeginUndoableChange(track, SeqUndoAction);
  const FileHandle file = OpenFileHandle(path, FileModeRead, 1);
  if (file == InvalidFileHandle) return;
  // One byte more than the largest file shows a file that is too long.
  const size_t limit = SequenceFileMaxBytes + 1;
  uint8_t* bytes = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, limit));
  size_t size = 0;
  if (bytes) {
    // A read may return fewer bytes than asked for, so reading goes on until it returns 0 or the
    // buffer is full.
    while (size < limit) {
      const uint32_t got = ReadFileBytes(file, bytes + size, static_cast<uint32_t>(limit - size));
      if (got == 0) break;
      size += got;
    }
  }
  CloseFileHandle(file);
  if (!bytes) {
    ShowAppMessage(MainWindow, "There is not enough memory to load the sequence file.", ProductName,
                   MessageOk | MessageIconStop);
    return;
  }
  SequenceFileImage image;
  SequenceFileStatus status = ParseSequenceFile(bytes, size, &image);
  // The image holds its own copy of the notes, so the file bytes can go before the status is
  // looked at.
  HeapFreeNull(GeneralHeap, &bytes);
  if (status == SequenceFileStatus::BadVersion) {
    ShowAppMessage(MainWindow, "Invalid file version.", ProductName, MessageOk | MessageIconExclamation);
    return;
  }
  if (status == SequenceFileStatus::Damaged) {
    ShowAppMessage(MainWindow, "The sequence file is damaged and was not loaded.", ProductName,
                   MessageOk | MessageIconExclamation);
    return;
  }
  bool applied = false;
  // NoMemory has no branch of its own: it skips this block, leaves applied false and ends in the
  // same message as a failed reservation.
  if (status == SequenceFileStatus::Ok) {
    LockMixerForTrack(track);
    applied = ApplySequenceFileImage(image, track, fromGrid);
    UnlockMixerForTrack(track);
  }
  FreeSequenceFileImage(&image);
  if (!applied) {
    ShowAppMessage(MainWindow, "There is not enough memory to load the sequence file.", ProductName,
                   MessageOk | MessageIconStop);
    return;
  }
  if (NoteWindowTrack == track) RefreshNoteWindow();
}

// Counts the notes in range first, so an empty choice ends in a message and no file is written.
void ExportSequenceToMidiFile() {
  const int16_t t = NoteWindowTrack;
  if (t < 0 || t >= SongHead.TrackCount || NoteView.mode != 0) return;
  const int S = NoteView.columns > 0 ? NoteView.columns : 32;
  int32_t first = 0, last = S * (Track(t).LengthInBars > 0 ? Track(t).LengthInBars : 1);
  if (NoteView.selFirst >= 0 && NoteView.selLast >= NoteView.selFirst) {
    // Selection columns count from the visible page, so the page start is added to get positions
    // in the sequence.
    first = NoteViewPageStart() + NoteView.selFirst;
    last = NoteViewPageStart() + NoteView.selLast;
  }
  int low = 0, high = KeyRows;
  GetNoteKeyRange(&low, &high, false);
  int count = 0;
  const NoteEvent* notes = BlocksOfTrack(t).Notes;
  // Both position limits are inclusive while high is exclusive. A track without a note list skips
  // the loop and counts 0.
  for (int i = 0; notes && i < Track(t).NoteCount; ++i)
    if (notes[i].time >= first && notes[i].time <= last && notes[i].key >= low && notes[i].key < high) ++count;
  if (count == 0) {
    ShowAppMessage(MainWindow, "You should add some notes to the selected part of the sequence before saving.",
                   "Save Sequence File", MessageOk | MessageIconInformation);
    return;
  }
  // Positions become bar numbers: with 32 columns, a selection from 40 to 70 is passed as bars 1
  // to 2. The top key is passed as inclusive, hence high - 1.
  WriteMidiFile(t, first / S, last / S, low, high - 1);
}
