// The table of file dialog kinds, the filters in dialog form, the names a save proposes and the
// checks of a chosen name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/file_dialog_kinds.h"

namespace {

// Describes kinds 50 and 51 field by field through DescribeFileDialog(kind, value, third
// argument). The result is plain data, so no dialog is shown and no song is needed.
TEST(FileDialogKinds, SongDialogs) {
  FileDialogSetup open = DescribeFileDialog(FileDialogSongOpen, 0, false);
  EXPECT_TRUE(open.open);
  EXPECT_STREQ(open.title, "Open Song File");
  EXPECT_STREQ(open.filter, "Song files (*.trk)|*.trk|Mix files (*.tkl)|*.tkl|");
  EXPECT_STREQ(open.defaultExtension, "trk");
  EXPECT_STREQ(open.templateName, "TRACKOPEN");
  EXPECT_EQ(open.mode, FileDialogModeOpenSong);
  EXPECT_EQ(open.folderKind, 1);
  EXPECT_EQ(open.helpTopic, 130);
  // The third argument alone decides multiple selection for the song open dialog: false leaves the
  // bit clear here, and true sets it in the next check.
  EXPECT_EQ(open.flags & DialogFlagAllowMultiSelect, 0u);
  EXPECT_NE(DescribeFileDialog(FileDialogSongOpen, 0, true).flags & DialogFlagAllowMultiSelect, 0u);

  // The save dialog offers the song filter alone, without the mix filter of the open dialog.
  FileDialogSetup save = DescribeFileDialog(FileDialogSongSave, 0, true);
  EXPECT_FALSE(save.open);
  EXPECT_STREQ(save.title, "Save Song File");
  EXPECT_STREQ(save.filter, "Song files (*.trk)|*.trk|");
  // Template names do not follow the direction of the dialog: saving a song uses SONGOPEN and
  // opening one uses TRACKOPEN, so neither can be picked by its name.
  EXPECT_STREQ(save.templateName, "SONGOPEN");
  EXPECT_EQ(save.mode, FileDialogModeSaveSong);
  EXPECT_EQ(save.folderKind, 12);
  EXPECT_EQ(save.helpTopic, 132);
  // The value can turn the direction round: kind 51 saves with value 0 but opens with value 1.
  EXPECT_TRUE(DescribeFileDialog(FileDialogSongSave, 1, true).open);
}

// One kind can stand for several dialogs, chosen by its value. Kind 53 opens with -2, exports the
// song with -1 and saves a track with 4; kind 70 changes only its title between 3 and -1. Titles
// are compared as stored, so "%d" is still in them here and is filled in when the dialog is run.
TEST(FileDialogKinds, TableOfKinds) {
  // A null templ means that the kind has no template, which the loop checks in both the name and
  // the flags.
  struct Case {
    int kind, value;
    bool open;
    const char* title;
    const char* extension;
    const char* templ;
    int mode, folder, topic;
  } cases[] = {
      {52, -1, true, "", "wav", "DRAGFILEOPEN", 1, 0, 5},
      {53, -2, true, "", "wav", nullptr, 4, 2, 118},
      {53, -1, false, "Export Song", "wav", "WAVOPEN1", 5, 3, 134},
      {53, 4, false, "Save track %d file selection", "wav", "WAVOPEN", 6, 3, 104},
      {59, 0, true, "Midi Sound Files", "mdf", "MDFEDIT", 8, -1, 95},
      {62, 0, true, "GM Audio Samples", "gms", nullptr, 0, -1, 97},
      {63, -1, true, "Metronome Audio Sample", "wav", nullptr, 4, -1, 152},
      {64, 0, true, "New Track Tool", "exe", "SONGOPEN", 14, 13, 159},
      {65, 0, false, "Export Midi Instrument", "qxi", nullptr, 99, 9, 94},
      {66, 0, true, "Import Midi Instrument", "qxi", nullptr, 0, 9, 94},
      {70, 3, false, "Track %d MultiSample File", "set", "TRACKOPEN", 10, 5, 196},
      {70, -1, false, "Save MultiSample File", "set", "TRACKOPEN", 10, 5, 196},
      {71, 0, true, "Load MultiSample File", "wav", nullptr, 0, 5, 196},
      {72, 0, true, "Load Colour Scheme", "qxc", nullptr, 0, 8, 158},
      {73, 0, false, "Save Colour Scheme", "qxc", "TRACKOPEN", 9, 8, 158},
      {76, 0, false, "Save SysEx Data", "syx", nullptr, 99, 6, 95},
      {77, 0, true, "Send SysEx Data", "syx", nullptr, 0, 6, 95},
      {80, 2, false, "Track %d Midi Export", "mid", "MIDIEXPORT", 13, 10, 100},
      {82, 0, false, "Save Playlist", "qxp", nullptr, 99, 11, 127},
      {83, 0, true, "Open Playlist", "qxp", nullptr, 0, 11, 127},
      {84, 0, false, "Export to Media Playlist", "asx", nullptr, 99, 11, 128},
      {99, 0, false, "Save Song File", "trk", "SONGOPEN", 7, 12, 132},  // like kind 51
  };
  for (const Case& c : cases) {
    FileDialogSetup s = DescribeFileDialog(c.kind, c.value, false);
    // The checks below carry no message of their own, so this trace is what tells which row of the
    // table failed.
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
    EXPECT_EQ(s.open, c.open);
    EXPECT_STREQ(s.title, c.title);
    EXPECT_STREQ(s.defaultExtension, c.extension);
    if (c.templ)
      EXPECT_STREQ(s.templateName, c.templ);
    else
      EXPECT_EQ(s.templateName, nullptr);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.folderKind, c.folder);
    EXPECT_EQ(s.helpTopic, c.topic);
    // The template flag and the template name must agree: a common dialog told to use a template
    // fails to open without a name, and ignores a name when the flag is clear.
    EXPECT_EQ((s.flags & DialogFlagEnableTemplate) != 0, c.templ != nullptr);
  }
}

TEST(FileDialogKinds, Flags) {
  // These four bits are required together. Masking with them and comparing with the whole set
  // fails if even one is missing, while extra bits of a kind are let through.
  const uint32_t always = DialogFlagExplorer | DialogFlagPathMustExist | DialogFlagEnableHook |
                          DialogFlagHideReadOnly;
  // Save dialogs whose hook asks before replacing (or never asks) have no overwrite prompt.
  for (int kind : {51, 53, 65, 70, 76, 79, 80, 82, 84}) {
    // Kind 53 gets -1 because its value picks the dialog, and -1 is the song export, which saves.
    uint32_t f = DescribeFileDialog(kind, kind == 53 ? -1 : 0, false).flags;
    EXPECT_EQ(f & always, always) << kind;
    // With this bit set the common dialog would put its own replace question beside the one the
    // hook asks.
    EXPECT_EQ(f & DialogFlagOverwritePrompt, 0u) << kind;
    // A save has to accept names that do not exist yet, which this bit would refuse.
    EXPECT_EQ(f & DialogFlagFileMustExist, 0u) << kind;
  }
  // Kind 73 is the save that leaves the replace question to the common dialog.
  EXPECT_NE(DescribeFileDialog(73, 0, false).flags & DialogFlagOverwritePrompt, 0u);
  // Open dialogs need an existing file, but the MIDI sound file dialog takes new names.
  for (int kind : {50, 62, 63, 66, 71, 72, 77, 83})
    EXPECT_NE(DescribeFileDialog(kind, 0, false).flags & DialogFlagFileMustExist, 0u) << kind;
  EXPECT_EQ(DescribeFileDialog(59, 0, false).flags & DialogFlagFileMustExist, 0u);
  // The browser has its own fixed set.
  EXPECT_EQ(DescribeFileDialog(52, -1, false).flags,
            DialogFlagExplorer | DialogFlagShareAware | DialogFlagPathMustExist |
                DialogFlagEnableTemplate | DialogFlagEnableHook | DialogFlagHideReadOnly |
                DialogFlagOverwritePrompt);
}

// Runs SplitFilterText and keeps the exact bytes it reports. The returned count includes the
// closing NULs: "A|*.a" gives 7, for "A", NUL, "*.a" and two NULs.
std::string DialogForm(const char* stored) {
  char out[512];
  size_t n = SplitFilterText(stored, out, sizeof out);
  // The string is built from the count because a plain char pointer would end it at the first NUL,
  // right after the first description.
  return std::string(out, n);
}

// A string literal with its embedded NULs (the literal's own terminator left out).
template <size_t N>
std::string Nuls(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// Each "|" becomes a NUL and one more NUL ends the list, the form in which the common dialog reads
// pairs of description and pattern.
TEST(FileDialogFilters, SplitIntoTheDialogForm) {
  EXPECT_EQ(DialogForm(DialogFilters::SongAndMix),
            Nuls("Song files (*.trk)\0*.trk\0Mix files (*.tkl)\0*.tkl\0\0"));
  EXPECT_EQ(DialogForm("VSTi Presets|*.qxs|"), Nuls("VSTi Presets\0*.qxs\0\0"));
  // A stored filter without its closing "|" still ends in two NULs.
  EXPECT_EQ(DialogForm("A|*.a"), Nuls("A\0*.a\0\0"));
  // A filter that does not fit is dropped whole, with a count of 0 and an empty string, so a cut
  // list without its double NUL never reaches a dialog. The buffer starts uninitialised, so the
  // empty string must have been written by the call.
  char small[8];
  EXPECT_EQ(SplitFilterText(DialogFilters::Song, small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

// The two flags after the path mark an untitled song and a backup copy. The folder keeps its
// closing backslash, unlike the one BrowserFolderOfPath gives for a path below a drive's root.
TEST(FileDialogNames, SongSaveProposesTheSongsOwnName) {
  char folder[260], name[260];
  EXPECT_TRUE(ProposeSongSaveName("C:\\Songs\\My Tune.trk", false, false, folder, sizeof folder,
                                  name, sizeof name));
  EXPECT_STREQ(folder, "C:\\Songs\\");
  EXPECT_STREQ(name, "My Tune.trk");
  EXPECT_TRUE(ProposeSongSaveName("C:\\Songs\\My Tune.trk", false, true, folder, sizeof folder,
                                  name, sizeof name));
  EXPECT_STREQ(name, "Backup copy of My Tune.trk");
  // Untitled songs and mix files propose nothing.
  EXPECT_FALSE(ProposeSongSaveName("Untitled Song", true, false, folder, sizeof folder, name,
                                   sizeof name));
  // Both buffers still held the results of the calls above, so these checks show that a refusal
  // clears them instead of leaving an old proposal behind.
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "");
  // The upper case extension shows that a mix file is recognised whatever its case.
  EXPECT_FALSE(ProposeSongSaveName("C:\\Mixes\\Live.TKL", false, false, folder, sizeof folder,
                                   name, sizeof name));
  EXPECT_FALSE(ProposeSongSaveName("", false, false, folder, sizeof folder, name, sizeof name));
}

// CheckChosenFile decides from four facts handed to it, so the verdicts are tested without files
// or open songs. In mode 7 a file open in another song is refused even when it also exists, so
// that check comes before the replace question.
TEST(FileDialogChecks, ChosenNameVerdicts) {
  using V = ChosenFileVerdict;
  struct Case {
    uint8_t mode;
    bool trackExport, exists, openElsewhere;
    V verdict;
  } cases[] = {
      {7, false, false, true, V::RefuseAlreadyOpen},  // another open song's file
      {7, false, true, true, V::RefuseAlreadyOpen},
      {7, false, true, false, V::AskReplace},         // the current song's own name only asks
      {7, false, false, false, V::Accept},
      {5, true, true, false, V::Accept},              // track by track: never asks
      {5, false, true, false, V::AskReplace},
      {6, false, true, false, V::AskReplace},
      {10, false, true, false, V::AskReplace},
      {13, false, true, false, V::AskReplace},
      {99, false, true, true, V::AskReplace},          // only mode 7 knows open songs
      {2, false, true, true, V::Accept},               // open dialogs check nothing
      {0, false, true, false, V::Accept},
  };
  for (const Case& c : cases) {
    // The facts are filled by position, so their order here must match the members of
    // ChosenFileFacts; the three flags are all bool and a swap would still compile.
    ChosenFileFacts f{c.mode, c.trackExport, c.exists, c.openElsewhere};
    // The mode is a uint8_t, which would print as a character without the cast.
    EXPECT_EQ(CheckChosenFile(f), c.verdict) << int(c.mode) << c.exists << c.openElsewhere;
  }
}

// These are the same texts the tests with real dialogs expect in the message boxes, including the
// "\r\n" line ends, so a change of wording has to be made in both places.
TEST(FileDialogChecks, MessageTexts) {
  char text[512];
  FormatAlreadyOpenMessage(text, sizeof text, "C:\\a.trk", "Corvina");
  EXPECT_STREQ(text,
               "C:\\a.trk has already been opened in this session of Corvina.\r\n\r\nPlease "
               "select a different name if you want to save this song, or close the existing "
               "song which uses this file.");
  FormatReplaceQuestion(text, sizeof text, "C:\\a.trk");
  EXPECT_STREQ(text, "C:\\a.trk already exists.\r\nDo you want to replace it?");
}

// The folder is the path up to its last backslash, which is dropped unless only a drive is left:
// "C:" alone would mean the drive's current folder, not its root. "C:\\M" guards the shortest
// folder name against being taken for a root.
TEST(FileDialogNames, BrowserFolderKeepsADriveRootsBackslash) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\take.wav", "C:\\"},
      {"C:\\Music\\take.wav", "C:\\Music"},
      {"C:\\M\\take.wav", "C:\\M"},
      {"take.wav", ""},
  };
  char out[64];
  for (const Case& c : cases) {
    // The buffer is shared by the rows, so the last one, without a folder, also shows that the
    // previous "C:\\M" is cleared.
    BrowserFolderOfPath(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.folder) << c.path;
  }
}

}  // namespace

// "Preview Songs": what each new selection of "Open Song File" does to the audition.
TEST(SongPreviewTest, ASelectionAuditionsOnlyANewSongWithThePreviewOn) {
  // The rows show what wins. A set `right`, a cleared `on`, another extension, a bare ".trk" or an
  // empty path gives Stop. A .trk or .tkl file is then compared with `last`, ignoring case: the
  // same path gives Keep, so the running audition is not restarted, and a different one gives
  // Audition.
  struct Case {
    const char* path;
    const char* last;
    bool right, on;
    SongPreviewStep step;
  } cases[] = {
      {"C:\\Songs\\a.trk", "", false, true, SongPreviewStep::Audition},
      {"C:\\Songs\\a.TKL", "", false, true, SongPreviewStep::Audition},
      {"C:\\Songs\\A.trk", "c:\\songs\\a.TRK", false, true, SongPreviewStep::Keep},
      {"C:\\Songs\\a.trk", "", true, true, SongPreviewStep::Stop},
      {"C:\\Songs\\a.trk", "", false, false, SongPreviewStep::Stop},
      {"C:\\Songs\\a.wav", "", false, true, SongPreviewStep::Stop},
      {".trk", "x", false, true, SongPreviewStep::Stop},
      {"", "C:\\Songs\\a.trk", false, true, SongPreviewStep::Stop},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SongPreviewOnSelection(c.path, c.last, c.right, c.on), c.step) << c.path << " after " << c.last;
}
