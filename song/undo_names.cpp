// The texts that name undo and redo steps in the Edit menu and the toolbar's tooltips.
#include <cstdio>
#include <cstring>

#include "song/song_model.h"
#include "song/undo_history.h"
#include "plugins/plugin_tracks.h"

namespace {

// Names of the structural steps (markers, whole-song and bar-row snapshots).
const char* StructuralName(int action) {
  // These codes overlap the row-step codes with other meanings: 5 is Track Delete here but a sound
  // or effect change in RowPiece, so DescribeUndoStep picks the table by the entry's kind, never
  // by the code alone. An unlisted code gives an empty string, not null, because the result goes
  // straight to a %s.
  switch (action) {
    case 0: return "Track Paste";
    case 1: return "Bar Paste";
    case 2: return "Track Insert";
    case 3: case 29: return "Bar Insert";
    case 4: return "Bar Delete";
    case 24: return "Bar Cut";
    case 5: return "Track Delete";
    case 25: return "Track Cut";
    case 6: return "Track Clear";
    case 7: return "Bar Clear";
    case 8: return "Set Export";
    case 9: return "Note Recording";
    case 10: return "Note Effect";
    case 11: return "Effect Level Tidy";
    case 12: return "Track Levels";
    case 13: return "Stereo Shift";
    case 14: return "Level Compression";
    case 15: return "Stereo Compression";
    case 16: return "Level Expansion";
    case 17: return "Stereo Expansion";
    case 18: return "Midi File Import";
    case 19: return "Song Recording";
    case 26: return "New Automation Track";
    case 27: return "Automation Track Off";
    case 28: return "New VSTi Midi Track";
    default: return "";
  }
}

// The note window's edit codes 102..143 (and 1): the mode's piece, then the operation's.
const char* ModePiece(int action) {
  // RowPiece comes here only for codes that have no case of their own, so 135 to 139 are named
  // there. Codes not listed below read as Sequence, for example 107, which becomes "Sequence
  // Insert".
  switch (action) {
    case 1: case 127: case 128: case 129: case 130: case 140:
      return "Pattern";
    case 102: case 105: case 106: case 109: case 112: case 115: case 118: case 132: case 133:
    case 141:
      return "Note";
    case 104: case 108: case 111: case 114: case 117: case 120: case 122: case 124: case 126:
    case 143:
      return "Effect level";
    default:
      return "Sequence";
  }
}

const char* OperationPiece(int action) {
  // Each piece carries its own leading space, so the two halves join without a separator and an
  // empty piece leaves no trailing blank: 112 gives "Note Paste", 104 just "Effect level".
  switch (action) {
    case 105: return " Record +";
    case 106: case 107: case 108: case 130: return " Insert";
    case 109: case 110: case 111: case 128: return " Clear";
    case 112: case 113: case 114: case 127: return " Paste";
    case 115: case 116: case 117: case 129: return " Cut";
    case 118: return " Transpose";
    case 119: return " Flip";
    case 121: return " Reverse";
    case 123: case 124: return " Pattern";
    case 125: case 126: return " Line";
    case 131: return " Resolution";
    case 132: return " Rotate";
    case 133: return " Shuffle";
    case 140: case 141: return " Delete";
    default: return "";
  }
}

// The five tables are indexed by action code minus the first code of their range in RowPiece. The
// order of the entries is therefore fixed, and adding one means widening the matching range there
// too.
const char* const kColumnPieces[] = {"Offset",   "Attack",   "Release", "Intro",
                                     "Quantise", "Velocity", "Bass",    "Treble"};
const char* const kSettingPieces[] = {"Sequence Load", "Sequence Reset", "Note Setting",
                                      "Envelope", "Midi Volume"};
const char* const kToolboxPieces[] = {"Note Settings Reset", "Note Settings Load",
                                      "Apply Track Quantise", "Midi Import", "Autocue Change"};
const char* const kProgramPieces[] = {"Program Change", "Bank Change", "Program Name Change"};
const char* const kTrackMenuPieces[] = {"VST Program", "VSTi Midi",   "Audio Effect",
                                        "New Sound",   "Name Change", "Colour Change"};

// The piece of a row step, by its action, the track kind it was recorded with and the current
// record of the row.
void RowPiece(char* out, size_t size, int action, int row, int kind, int bar) {
  // The step may outlive its track, so the row is checked against the present table before the
  // record is read. The value -1 then matches none of the tests below, and the texts fall back to
  // their general form.
  bool track = row >= 0 && row < SongHead.TrackCount;
  int currentKind = track ? Track(row).Kind : -1;
  int effectCode = track ? Track(row).SubKind : -1;
  int automationKind = track ? static_cast<int>(Track(row).PluginItem) : -1;
  const char* piece = "";
  switch (action) {
    case 0: piece = "Bar"; break;
    case 1: piece = "Pattern"; break;
    case 2: case 6: piece = "Length"; break;
    // This tests the track's kind as it is now, not as recorded, so the text can change when the
    // track does. With no such track the answer is "Pan".
    case 3: piece = currentKind == 3 && effectCode == 125 ? "Delay Crossover" : "Pan"; break;
    case 4:
      if (currentKind != 3)
        piece = "Volume";
      else
        piece = effectCode == 125 ? "Delay Repeat" : "Mix Level";
      break;
    case 5: case 36: case 152:
      // Here the recorded kind decides, so later changes to the track leave the text alone. Kinds
      // other than 0 to 2, 4 and 6 read as "Effect".
      piece = kind <= 2 ? "Sound" : kind == 4 ? "Section change" : kind == 6 ? "Cutoff" : "Effect";
      break;
    case 7: case 20:
      // A negative bar means the settings block, hence the tempo of the whole song. Bars count
      // from 0 but are shown from 1, so bar 4 gives "Bar 5 BPM"; that text is already in out,
      // which is why the branch returns.
      if (bar < 0) {
        piece = "Song BPM";
      } else {
        std::snprintf(out, size, "Bar %d BPM", bar + 1);
        return;
      }
      break;
    case 9: piece = "Audio level"; break;
    case 62: piece = "Preview level"; break;
    case 63: piece = "Preview velocity"; break;
    case 12: piece = "On/Off"; break;
    case 13:
      // For kind 3 the preset test comes before the PluginItem test, so a track that passes it
      // reads "preset" whatever its item number. The track flag keeps a row outside the table from
      // reaching that call.
      if (kind == 1 || kind == 2)
        piece = "midi channel";
      else if (kind == 3)
        piece = track && IsProgramAutomationTrack(static_cast<int16_t>(row)) ? "preset"
                : automationKind == 1                                       ? "controller"
                                                                            : "parameter";
      else if (kind == 6)
        piece = "cutoff";
      break;
    case 14: piece = "BPM"; break;
    case 23: piece = "Pitch"; break;
    case 25: case 26: piece = "Key"; break;
    case 38: piece = "Timestretch"; break;
    case 39: piece = "Delay"; break;
    case 46: piece = kind == 3 ? "Auto Fader" : "Sustain"; break;
    case 48: piece = "Track"; break;
    case 51: piece = "Song Mixer"; break;
    case 85: piece = "Play Mode"; break;
    case 86: piece = kind == 3 ? "Output Device" : "Wave Editor"; break;
    case 135: piece = " Double Speed"; break;
    case 136: piece = " Half Speed"; break;
    case 137: piece = "Effect Setting"; break;
    case 138: piece = " Wave Modulator"; break;
    case 139: piece = " Equaliser Setting"; break;
    case 153: piece = "Recording"; break;
    case 226: piece = "Mix Level"; break;
    case 227: piece = "XG Parameter"; break;
    case 230:
      if (row < 0) {
        piece = "VST Parameter";
      } else {
        static const char* const kinds[] = {"VST Parameter", "Midi Controller", "VST Preset",
                                            "VST Program"};
        // The range check also catches the -1 of a missing track, which would otherwise index
        // before the table.
        piece = automationKind >= 0 && automationKind <= 3 ? kinds[automationKind] : "";
      }
      break;
    default:
      if (action >= 102 && action <= 143) {
        std::snprintf(out, size, "%s%s", ModePiece(action), OperationPiece(action));
        return;
      }
      // The offset into each table is the code minus the start of its range: 147 is entry 3,
      // "Intro", and 202 is entry 2, "Note Setting". A code outside all the ranges leaves the
      // piece empty.
      if (action >= 144 && action <= 151) piece = kColumnPieces[action - 144];
      else if (action >= 200 && action <= 204) piece = kSettingPieces[action - 200];
      else if (action >= 205 && action <= 208) piece = "Parameter Change";
      else if (action >= 209 && action <= 213) piece = kToolboxPieces[action - 209];
      else if (action >= 214 && action <= 216) piece = kProgramPieces[action - 214];
      else if (action >= 231 && action <= 236) piece = kTrackMenuPieces[action - 231];
      break;
  }
  std::snprintf(out, size, "%s", piece);
}

// The row steps whose sentence ends in " change".
bool TakesChangeForm(int action) {
  // Asked only for real tracks, since song-level steps get " change" regardless. Action 2 on row 4
  // reads "Track 5 Length change", while 36 and codes such as 105 already read as complete
  // phrases.
  if (action <= 104) return action != 36;
  return action == 123 || action == 124 || action == 131 || action == 134 ||
         (action >= 142 && action <= 151) || action == 231;
}

}  // namespace

void DescribeUndoStep(char* out, int16_t which) {
  const UndoStore& store = which ? RedoStack : UndoRing;
  if (!out || store.count == 0) return;
  // The newest step sits just before next. Adding the slot count first keeps the index from going
  // negative: next 0 gives slot 127, next 5 gives slot 4.
  const UndoEntry& e = store.slots[(store.next + UndoSlotCount - 1) % UndoSlotCount];
  // For structural steps row holds a first bar or track, so they must leave before the sentences
  // below turn it into a track number.
  if (e.kind != UndoRowStep) {
    std::snprintf(out, 80, "%s", StructuralName(e.action));
    return;
  }
  // This step is named without its track, and RowPiece has no text for the code.
  if (e.action == 101) {
    std::snprintf(out, 80, "Level Detect");
    return;
  }
  char piece[48];
  // The extra field holds a track kind only in track steps, so song-level steps pass 0 instead.
  RowPiece(piece, sizeof piece, e.action, e.row, e.row >= 0 ? e.extra : 0, e.bar);
  if (e.row < 0)
    std::snprintf(out, 80, "%s change", piece);
  else if (TakesChangeForm(e.action))
    std::snprintf(out, 80, "Track %d %s change", e.row + 1, piece);
  else
    std::snprintf(out, 80, "Track %d %s", e.row + 1, piece);
}
