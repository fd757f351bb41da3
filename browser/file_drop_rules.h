// The rules the drops of files onto tracks share: the kind of a file by its extension, where a
// new track goes below a track, and the sound kinds (samples, sets, MIDI sounds, instrument
// presets) put onto a track with the step layout the drop asks for.
#pragma once

#include <string>

enum DropFileKind {
  DropKindOther = 0,
  DropKindSound,        // wav, mp3, qxs, qxx, set, kit, mdf
  DropKindMidiFile,     // mid
  DropKindSequence,     // seq
  DropKindTrackTool,    // qx8
  DropKindSection,      // qx1
  DropKindCutoff,       // qx2
  DropKindAudioEffect,  // qx3, qx5, qx6
  DropKindMidiEffect,   // qx4
  DropKindColourScheme, // qxc
  DropKindSong,         // trk
  DropKindProgram,      // fxp, fxb: a VST program or bank for a plug-in track
};
DropFileKind ClassifyDropFile(const char* path);
// A plain wav or mp3 file.
bool IsAudioFile(const char* path);

// The file name of a path without its folder and extension.
std::string FileTitleOf(const char* path);

// An effect track of code 98 (an automation link).
bool IsAutomationLinkTrack(int track);
// The owner (a section track) groups MIDI tracks: its first sound track is a MIDI track.
bool IsInMidiSection(int owner);
// Where a new track goes below a note or section track: after the automation links that follow it.
int PositionAfterLinks(int track);
// Where a new effect track goes below a note or section track: after the effect and automation
// tracks that follow it, so that it comes last in the track's effects.
int EffectInsertPosition(int track);
// Where a sound dropped on a section track goes: the section's first member row, after the
// section's own effect tracks.
int SectionMemberPosition(int section);

// A VST program or bank file into a plug-in track (held, with an undo step); refused with a
// message on any other track. 1 when it was taken.
int LoadProgramFileOntoTrack(const char* path, int track);

// The step layout a plain sound gets: -1 keep the track's, 0 the free grid, 1 an 8-step grid
// (12 on triplet tracks), 2 a one-step trigger grid.
// Puts a sound kind onto track t (held by the caller): sample, set, kit, MIDI sound or instrument
// preset, laid out by layout, timestretched to the song tempo with stretch. False when the file was
// refused (after the reader's message).
bool LoadSoundOntoTrack(const char* path, int t, int layout, bool stretch, bool fromRecording);
