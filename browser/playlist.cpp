// The playlist's plain work: the entry texts, the total and the caption, play-all and the moves
// between songs, the buttons' actions, and the export of the open songs as an ASX media playlist
// (which songs take part, the XML text, writing it and offering it to the media player).
#include "browser/playlist.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/main_window.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "engine/bar_engine.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "samples/wave_editor.h"
#include "sequencer/track_windows.h"
#include "song/open_songs.h"
#include "song/playlist_file.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/toolbar.h"

// Turns the table of open songs into texts, button actions, song changes and an exported list.
// Clicks are mapped by PlaylistButtonAt and carried out by RunPlaylistButton, which repaints the
// window afterwards. Song changes go through PlaySelectedSong, which stops play, closes the
// editors, saves the old song's view and then switches. The export collects usable sound files
// first and writes only after the user has agreed to each page. This flag ties play-all together:
// 0 is off, 1 is on, and -1 marks a song change during play.
int16_t PlaylistPlayAll = 0;

namespace {

const char kExportTitle[] = "Export to Media Playlist";

// The stored path may fill its field without a terminator, so its length is bounded by the field,
// then clipped to the buffer. The index must be valid and size at least 1, because size - 1 would
// wrap at 0.
void PlaylistSongPath(int index, char* out, size_t size) {
  const OpenSong& song = OpenSongTable[index];
  size_t n = strnlen(song.songPath, sizeof song.songPath);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, song.songPath, n);
  out[n] = 0;
}

// Also false while there is no song table, so callers may index OpenSongTable after a true result.
bool IsPlaylistSong(int index) { return OpenSongTable && index >= 0 && index < OpenSongCount; }

// Negative lengths count as 0. For example, 125 seconds give 2 minutes and 5 seconds.
void SplitMinutesSeconds(int32_t seconds, int* minutes, int* rest) {
  if (seconds < 0) seconds = 0;
  *minutes = seconds / 60;
  *rest = seconds % 60;
}

// The export's messages and its file dialog belong to the playlist window while it is open, so
// that it comes back to the front when they close.
WindowHandle PlaylistMessageOwner() { return PlaylistWindowHandle ? PlaylistWindowHandle : MainWindow; }

void RedrawPlaylistLoopButton() {
  // The surface can be unavailable, in which case the button is not drawn here.
  MainSurface s;
  if (s) DrawLoopButton(*s);
}

}  // namespace

// ---- Texts -------------------------------------------------------------------------------------

void PlaylistEntryText(int index, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  // An index outside the table leaves the empty string set above.
  if (!IsPlaylistSong(index)) return;
  char name[320];
  OpenSongListName(index, name, sizeof name);
  int minutes = 0, seconds = 0;
  SplitMinutesSeconds(OpenSongTable[index].lengthSeconds, &minutes, &seconds);
  // Minutes are not carried into hours: 3725 seconds show as 62:05.
  std::snprintf(out, size, "%02d:%02d - %s", minutes, seconds, name);
}

void PlaylistTotalText(char* out, size_t size) {
  // The sum is 64 bits wide so that many long songs cannot overflow it. Lengths of 0 or less are
  // left out: 90, -1 and 45 make 135, shown as 02:15.
  int64_t total = 0;
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i)
    if (OpenSongTable[i].lengthSeconds > 0) total += OpenSongTable[i].lengthSeconds;
  std::snprintf(out, size, "Total = %02d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
}

void PlaylistCaptionText(char* out, size_t size) {
  // The name is printed with a length limit, so it may fill all PlaylistNameSize characters
  // without a terminator.
  if (PlaylistName[0])
    std::snprintf(out, size, "Playlist - %.*s", PlaylistNameSize, PlaylistName);
  else
    std::snprintf(out, size, "Playlist");
}

// ---- Play-all and moving between songs ------------------------------------------------------

void TogglePlayAll() {
  // Any value but 0 counts as on, so a toggle in the middle of a song change (-1) also switches
  // play-all off.
  if (PlaylistPlayAll) {
    StopPlay(1);
    PlaylistPlayAll = 0;
  } else {
    // The mixer thread is held off while the loop, the bar selection and the flag change, so that
    // it does not mix with only some of them changed.
    LockWorkerThread(MixerThread);
    // Loop and play-all are not left on together; switching play-all on releases the loop button
    // and, below, any bar selection.
    if (LoopButtonState) {
      LoopButtonState = 0;
      RedrawPlaylistLoopButton();
    }
    if (SelectionFirstBar >= 0) SelectBars(-1, 0);
    PlaylistPlayAll = 1;
    if (IsPlaying.load()) {
      // With play already running, the range and the material prepared ahead are renewed before
      // the mixer thread may go on.
      PreparePlayRange(-1);
      ReprepareAllAhead(0);
      UnlockWorkerThread(MixerThread);
    } else {
      // The lock is given back before StartPlay here, unlike the branch above, which keeps it
      // until its preparation is done.
      UnlockWorkerThread(MixerThread);
      StartPlay(1);
    }
  }
  RepaintPlaylistWindow();
}

void AdvancePlaylist() {
  // The value -1 is turned away too, so the stop inside a song change cannot trigger another
  // advance.
  if (PlaylistPlayAll != 1) return;
  // With three songs, index 2 is the last one: play-all ends there instead of wrapping to the
  // first.
  if (CurrentSongIndex >= OpenSongCount - 1) {
    PlaylistPlayAll = 0;
    RepaintPlaylistWindow();
    return;
  }
  // Only a message is posted; the change of song happens when the main window handles it, after
  // this function has returned.
  PostToMainWindow(PlaylistAdvanceMessage);
}

void PlaySelectedSong(int index) {
  // Choosing the song that is already current does nothing, whether or not it is playing.
  if (!IsPlaylistSong(index) || index == CurrentSongIndex) return;
  // Must be read before StopPlay, since the restart below depends on whether a song was playing on
  // entry.
  const bool playing = IsPlaying.load() != 0;
  if (playing) {
    SaveSongViewState(index, 0);
    PlaylistPlayAll = -1;  // the stop below leaves play-all as it is
  }
  StopPlay(1);
  CloseTrackWindows(-1);
  CloseWaveEditor();
  // CurrentSongIndex still names the outgoing song here, so its view has to be saved before
  // SwitchSong.
  SaveSongViewState(CurrentSongIndex, 1);
  SwitchSong(index);
  if (playing) {
    // A change made during play always ends with play-all on, and the new song is started by a
    // posted message. When nothing was playing, the flag is left alone and the new song stays
    // stopped.
    PlaylistPlayAll = 1;
    PostToMainWindow(PlaylistStartMessage);
  }
  RefillPlaylist(0);
}

// Only the sign of step matters, and 0 counts as forward. From song 0, a step of -1 gives index
// -1, so the result is false and nothing changes.
bool StepPlaylist(int step) {
  const int next = CurrentSongIndex + (step < 0 ? -1 : 1);
  if (!IsPlaylistSong(next)) return false;
  playlist_platform::SelectListEntry(next);
  PlaySelectedSong(next);
  return true;
}

// Works only in the mode with several song windows. Play and the windows that show a song are shut
// down before the songs themselves are closed.
void CloseAllPlaylistSongs() {
  if (!SongWindowsMode) return;
  StopPlay(1);
  CloseTrackPopups(-1);
  CloseTrackWindows(-1);
  CloseWaveEditor();
  CloseSongOverview();
  if (BrowserTargetTrack() >= 0) ReleaseBrowserFromTrack(BrowserTargetTrack());
  // When the songs are not all closed, the playlist keeps its name and its list is not refilled.
  if (!CloseAllSongs(0)) return;
  PlaylistName[0] = 0;
  RefillPlaylist(1);
}

// ---- Buttons -----------------------------------------------------------------------------------

namespace {

struct PlaylistButtonArea {
  int button, left, top, right, bottom;  // the hit area, right and bottom inclusive
};
// One pixel wider than the drawn buttons.
const PlaylistButtonArea kPlaylistButtonAreas[] = {
    {PlaylistButtonNew, 4, 4, 32, 20},        {PlaylistButtonLoad, 36, 4, 64, 20},
    {PlaylistButtonSave, 68, 4, 96, 20},      {PlaylistButtonPlayAll, 132, 4, 160, 20},
    {PlaylistButtonUp, 4, 314, 32, 330},      {PlaylistButtonDown, 36, 314, 64, 330},
    {PlaylistButtonClose, 68, 314, 96, 330},  {PlaylistButtonExport, 128, 314, 175, 330},
};

}  // namespace

// Edges belong to the button: x = 32 in the top row still hits New, while 33 to 35 lie in the gap
// and give PlaylistButtonNone. Disabled buttons are reported as well.
int PlaylistButtonAt(int x, int y) {
  for (const PlaylistButtonArea& a : kPlaylistButtonAreas)
    if (x >= a.left && x <= a.right && y >= a.top && y <= a.bottom) return a.button;
  return PlaylistButtonNone;
}

// Up needs a song before the current one and Down one after it, so with a single open song both
// are off. The other buttons are usable at any time.
bool PlaylistButtonEnabled(int button) {
  if (button == PlaylistButtonUp) return CurrentSongIndex > 0;
  if (button == PlaylistButtonDown) return CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount - 1;
  return true;
}

void RunPlaylistButton(int button) {
  switch (button) {
    case PlaylistButtonNew:
      CloseAllPlaylistSongs();
      break;
    case PlaylistButtonLoad:
      StopPlay(1);
      LoadPlaylistFile();
      break;
    case PlaylistButtonSave:
      SavePlaylistFile();
      break;
    case PlaylistButtonUp:
    case PlaylistButtonDown:
      // The hit test does not look at the enabled state, so a click on a disabled arrow has to be
      // stopped here.
      if (!PlaylistButtonEnabled(button)) break;
      MoveCurrentSong(button == PlaylistButtonDown ? 1 : 0);
      RefillPlaylist(0);
      break;
    case PlaylistButtonClose:
      playlist_platform::PostCommand(41327);  // the main window's "&Close"
      break;
    case PlaylistButtonPlayAll:
      TogglePlayAll();
      break;
    case PlaylistButtonExport:
      StopPlay(1);
      MediaPlaylistExport();
      break;
    default:
      break;
  }
  RepaintPlaylistWindow();
}

// ---- The media playlist --------------------------------------------------------------------

bool MediaPlaylistEntryFor(int index, char* soundPath, size_t pathSize, const char** reason) {
  // Both results are set before any check, so an invalid index returns false with an empty path
  // and an empty reason.
  soundPath[0] = 0;
  *reason = "";
  if (!IsPlaylistSong(index)) return false;
  // One byte more than the stored field leaves room for the terminator when the path fills it.
  char song[sizeof OpenSongTable[0].songPath + 1];
  PlaylistSongPath(index, song, sizeof song);
  if (IsUntitledSong(song)) {
    *reason = "unsaved song";
    return false;
  }
  // The checks stop at the first failure, so an edited song gets this reason even if its sound
  // file is missing as well.
  if (OpenSongTable[index].modified) {
    *reason = "song modified";
    return false;
  }
  char sound[1024] = "";
  ReadPathKeyedSetting("LastCopyName", song, "", sound, sizeof sound, SettingsFilePath);
  // No stored file name is treated like a file without a time: both give a negative value and the
  // "not exported" reason.
  const int32_t soundTime = sound[0] ? GetFileModTime(sound) : -1;
  if (soundTime < 0) {
    *reason = "audio / midi file not exported";
    return false;
  }
  // Equal times pass. With the sound file at 100, a song saved at 100 is included and one saved at
  // 101 is refused.
  if (soundTime < GetFileModTime(song)) {
    *reason = HasExtension(sound, "mid") ? "song saved since midi file exported"
                                         : "song saved since audio file exported";
    return false;
  }
  std::snprintf(soundPath, pathSize, "%s", sound);
  return true;
}

// Each character is looked at once, so the ampersands that start the replacements are not escaped
// again. Other bytes are copied unchanged, and a null text gives an empty string.
std::string XmlEscape(const char* text) {
  std::string out;
  for (const char* p = text; p && *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += *p; break;
    }
  }
  return out;
}

std::string BuildMediaPlaylist(const char* name, const MediaPlaylistItem* items, int count) {
  std::string text = "<ASX Version=\"3.0\">\r\n";
  text += "<Param Name = \"Name\" Value = \"" + XmlEscape(name && *name ? name : "Playlist") + "\" />\r\n";
  for (int i = 0; i < count; ++i) {
    const MediaPlaylistItem& item = items[i];
    // A negative length is written as 0. Otherwise 3725 seconds become 1:02:05.000, with the hours
    // not padded.
    const int32_t s = item.seconds > 0 ? item.seconds : 0;
    char duration[64];
    std::snprintf(duration, sizeof duration, "<Duration value = \"%d:%02d:%d.000\" />\r\n", s / 3600,
                  (s / 60) % 60, s % 60);
    text += "<ENTRY>\r\n";
    text += "<REF HREF=\"" + XmlEscape(item.path.c_str()) + "\"/>\r\n";
    text += "<TITLE>" + XmlEscape(item.title.c_str()) + "</TITLE>\r\n";
    text += duration;
    text += "</ENTRY>\r\n";
  }
  text += "</ASX>\r\n";
  return text;
}

namespace {

// Shows the collected lines; false when the user cancelled.
bool ShowMediaPlaylistLines(std::string* lines) {
  const int answer = ShowAppMessage(PlaylistMessageOwner(), lines->c_str(), kExportTitle, MessageOkCancel | MessageIconUser);
  // Emptied whatever the answer, so the next page starts without the lines already shown.
  lines->clear();
  return answer == AnswerOk;
}

// Changes only the letters A to Z, in place; other bytes, accented letters included, stay as they
// are.
void LowerCasePath(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

// The list is already on disk when this runs, so a missing player or a refusal leaves the saved
// file in place.
void OfferListToMediaPlayer(const char* file) {
  char player[1024] = "", friendly[256] = "";
  if (!playlist_platform::FindMediaPlayer(player, sizeof player, friendly, sizeof friendly)) {
    char text[1400];
    std::snprintf(text, sizeof text,
                  "The playlist was saved as %s.\n\nNo media player is registered on this computer to load it.",
                  file);
    ShowAppMessage(PlaylistMessageOwner(), text, kExportTitle, MessageOk | MessageIconUser);
    return;
  }
  char question[400];
  std::snprintf(question, sizeof question, "Load new playlist into %s?", friendly[0] ? friendly : "the media player");
  if (ShowAppMessage(PlaylistMessageOwner(), question, "Track Tools", MessageYesNo | MessageIconUser) != AnswerYes) return;
  // The path is quoted so that one with spaces reaches the player as a single argument.
  RunProgramAndWait(player, QuoteArgument(file).c_str(), 1);
}

}  // namespace

void MediaPlaylistExport() {
  std::vector<MediaPlaylistItem> items;
  std::string lines;
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i) {
    char song[sizeof OpenSongTable[0].songPath + 1];
    PlaylistSongPath(i, song, sizeof song);
    char name[300];
    GetFileNamePart(name, song, 1, sizeof name);
    char sound[1024];
    const char* reason = "";
    char line[1700];
    if (MediaPlaylistEntryFor(i, sound, sizeof sound, &reason)) {
      char lower[1024];
      // The lower-case copy is only for the message; the list gets the path in its own spelling.
      std::snprintf(lower, sizeof lower, "%s", sound);
      LowerCasePath(lower);
      std::snprintf(line, sizeof line, "\n%s will be included as %s\n", name, lower);
      char title[300];
      GetFileNamePart(title, song, 0, sizeof title);
      items.push_back({sound, title, OpenSongTable[i].lengthSeconds});
    } else {
      std::snprintf(line, sizeof line, "\n%s will not be included (%s)\n", name, reason);
    }
    lines += line;
    // Pages hold ten songs, the last one the rest: 23 songs are shown after indexes 9, 19 and 22,
    // while 20 songs need just two pages. A cancel on any page ends the export before a file is
    // created.
    if (((i + 1) % 10 == 0 || i == OpenSongCount - 1) && !ShowMediaPlaylistLines(&lines)) return;
  }
  // Reached after the pages have shown why each song was left out, so this message only says what
  // to do about it.
  if (items.empty()) {
    ShowAppMessage(PlaylistMessageOwner(),
                   "There are no files available for export in your current playlist.\n\nYou should save any "
                   "unsaved songs in your playlist and use the Export to Sound File option to create wav, mp3 or "
                   "midi files which can then be exported.",
                   kExportTitle, MessageOk | MessageIconUser);
    return;
  }
  if (RunFileDialog(FileDialogExportMediaPlaylist, 0, PlaylistMessageOwner(), 1) <= 0) return;
  char path[ChosenFilePathSize];
  std::snprintf(path, sizeof path, "%s", ChosenFilePath);
  char name[PlaylistNameSize + 1];
  std::snprintf(name, sizeof name, "%.*s", PlaylistNameSize, PlaylistName);
  const std::string text = BuildMediaPlaylist(name, items.data(), static_cast<int>(items.size()));
  FileHandle file = OpenFileHandle(path, FileModeCreate, 1);  // a failure says "Error Creating File"
  if (file == InvalidFileHandle) return;
  // A short write counts as a failure, so the number of bytes written is compared with the whole
  // length.
  const bool written = WriteFileBytes(file, text.data(), static_cast<uint32_t>(text.size())) == text.size();
  // Closed before the result is tested, so the handle is released on both paths and the file is
  // complete before a player opens it.
  CloseFileHandle(file);
  if (!written) {
    ShowAppMessage(PlaylistMessageOwner(), "The media playlist could not be written completely.", kExportTitle,
                   MessageOk | MessageIconStop);
    return;
  }
  OfferListToMediaPlayer(path);
}

// ---- Painting and dropped songs ------------------------------------------------------------

int16_t PlaylistPressedButton = PlaylistButtonNone;

namespace {

// A face with text is drawn as a text button and its glyph is ignored; a null text selects the
// icon.
struct PlaylistButtonFace {
  int button, left, top, right, bottom;
  const char* text;  // a text button; null for an icon button
  int glyph;
};
// The drawn buttons (their hit areas are one pixel wider).
const PlaylistButtonFace kPlaylistButtonFaces[] = {
    {PlaylistButtonNew, 4, 4, 31, 20, "New", 0},       {PlaylistButtonLoad, 36, 4, 63, 20, "Open", 0},
    {PlaylistButtonSave, 68, 4, 95, 20, "Save", 0},    {PlaylistButtonPlayAll, 132, 4, 159, 20, nullptr, 7},
    {PlaylistButtonUp, 4, 314, 31, 330, nullptr, 16},  {PlaylistButtonDown, 36, 314, 63, 330, nullptr, 17},
    {PlaylistButtonClose, 68, 314, 95, 330, nullptr, 18}, {PlaylistButtonExport, 128, 314, 175, 330, "Export", 0},
};
constexpr int kPlaylistElement = 6;
constexpr int kPlaylistSmallText = 1;
constexpr int kPlaylistButtonTextColour = 1;

}  // namespace

void PaintPlaylistButtons(DrawSurface& s) {
  for (const PlaylistButtonFace& b : kPlaylistButtonFaces) {
    // Play-all looks pressed for as long as the flag is not 0, also during a song change, and not
    // only while the mouse holds it.
    const bool pressed = PlaylistPressedButton == b.button ||
                         (b.button == PlaylistButtonPlayAll && PlaylistPlayAll != 0);
    if (b.text) {
      DrawTextButton(s, UiRect{b.left, b.top, b.right, b.bottom}, pressed ? 1 : 0, kPlaylistSmallText, b.text,
                     kPlaylistButtonTextColour, kPlaylistElement);
      continue;
    }
    // An icon in the middle of the face, filled while the button can be used.
    const int w = 8, h = 8;
    // The icon's position is relative to the button's corner. For Play-all that is (159 - 132 - 8)
    // / 2 = 9 across and (20 - 4 - 8) / 2 = 4 down.
    const int x = (b.right - b.left - w) / 2, y = (b.bottom - b.top - h) / 2;
    const ColourValue pen = GetTextColour(kPlaylistElement);
    DrawIconButton(s, b.left, b.top, b.right, b.bottom, pressed ? 1 : 0, PlaylistButtonEnabled(b.button) ? 1 : 0,
                   b.glyph, x, y, w, h, pen, pen, 0, kPlaylistElement);
  }
  char total[48];
  PlaylistTotalText(total, sizeof total);
  s.Text(total, UiRect{198, 314, 275, 330}, TextLeft | TextVCentre | TextSingleLine, UiFont::Small,
         GetTextColour(kPlaylistElement));
}

// Files without the trk extension are ignored before anything is touched.
void DropSongOnPlaylist(const char* path) {
  if (!path || !HasExtension(path, "trk")) return;
  // Play stops before the test for an open song, so dropping one that is already in the list stops
  // it too.
  StopPlay(1);
  if (FindOpenSong(path)) return;
  if (!AddOpenSong(path, 0)) return;  // the current song could not be put aside: it stays
  // The song needs its place in the table before it is loaded, so a failed load has to close that
  // entry again.
  if (!LoadSongFile(path, 0, 0, 0)) CloseSong(-2);
  // Runs after a failed load as well as a good one, so that no undo step reaches across the change
  // of song.
  ClearUndoHistory();
}
