// Plug-in editor windows, the parts that need no window system: opening and closing a track's
// editor (its state going between the instance and the track), the frame's placement and its
// output entries, the strip's combos as commands, and the commands themselves: output pair,
// program, "Track Settings" and "Automation", the preset and program-file commands.
#include "plugins/plugin_editor.h"

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "engine/device_config.h"
#include "engine/worker_threads.h"
#include "song/song_file.h"
#include "ui/colours.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "mixer/mixer_windows.h"
#include "mixer/plugin_page_view.h"
#include "mixer/song_mixer.h"
#include "mixer/track_labels.h"
#include "plugins/dx_host.h"
#include "plugins/fx_transfer.h"
#include "plugins/host_automation.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_files.h"
#include "plugins/vst_loader.h"
#include "sequencer/note_window.h"

int16_t ActiveEditorTrack = -1;
int32_t EditorChosenProgram = -1;
int16_t ProgramRenameTrack = -1;

namespace {

bool LiveSlot(const PluginInstance* in) {
  const bool directX = in && in->Owner && in->Owner->Kind == PluginKindDirectX;
  return in && (in->Effect || directX) && __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) == InstanceLive;
}

bool TrackUsed(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

// The device a routed effect track plays through: output slot n for routing n, input slot n for
// -n, by the name the device list gives it ("Shared" and device 1's name for a slot that shares
// device 1); a slot without a listed device is named by its number.
void RoutingDeviceName(int routing, char* out, size_t size) {
  out[0] = '\0';
  const int slot = (routing > 0 ? routing : -routing) - 1;
  if (slot >= 0 && slot < DeviceSlotCount) {
    if (routing > 0) {
      int32_t index = AudioDevices.DeviceOut[slot];
      const bool shared = index == SharedDeviceIndex;
      if (shared) index = AudioDevices.DeviceOut[0];
      if (index >= 0 && index < DeviceNameCount && AudioDevices.outputNames[index][0])
        std::snprintf(out, size, shared ? "Shared %.*s" : "%.*s", DeviceNameSize, AudioDevices.outputNames[index]);
    } else {
      const int32_t index = AudioDevices.DeviceIn[slot];
      if (index >= 0 && index < DeviceNameCount && index < AudioDevices.inputNameCount && AudioDevices.inputNames[index][0])
        std::snprintf(out, size, "%.*s", DeviceNameSize, AudioDevices.inputNames[index]);
    }
  }
  if (!out[0]) std::snprintf(out, size, routing > 0 ? "Output %d" : "Input %d", slot + 1);
}

}  // namespace

// ---- Shapes -----------------------------------------------------------------------------------

void PlaceEditor(int desktopWidth, int desktopHeight, int width, int height, int* x, int* y) {
  int px = desktopWidth - width < 561 ? (desktopWidth - width) / 2 : 280;
  int py = desktopHeight - height < 401 ? (desktopHeight - height) / 2 : 200;
  *x = px < 0 ? 0 : px;
  *y = py < 0 ? 0 : py;
}

bool EditorSizeFromRect(const ERect* rect, int* width, int* height) {
  if (!rect) return false;
  const int w = rect->right - rect->left;
  const int h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

int OutputChoiceEntries(int pairs, char (*out)[16], int count) {
  int n = 0;
  if (pairs <= 1) {
    if (count >= 2) {
      std::snprintf(out[0], 16, "Stereo");
      std::snprintf(out[1], 16, "Mono");
      n = 2;
    }
    return n;
  }
  for (int i = 1; i <= pairs && n + 1 < count; ++i) {
    std::snprintf(out[n++], 16, "%d x 2 Out", i);
    std::snprintf(out[n++], 16, "%d x 1 Out", 2 * i);
  }
  return n;
}

// ---- Opening and closing ---------------------------------------------------------------------

bool IsPluginEditorLive(int16_t track) {
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr)) return false;
  return in->EditorOpen && in->AutomationMode != 1;
}

bool IsPluginEditorOverridingAutomation(int16_t track) {
  // An automation track stands for the plug-in track above it.
  for (int t = track; t >= 0; --t)
    if (IsPluginTrack(static_cast<int16_t>(t), 0)) return IsPluginEditorLive(static_cast<int16_t>(t));
  return false;
}

int CloseInstanceEditor(PluginInstance* in) {
  if (!LiveSlot(in) || !in->EditorOpen) return 0;
  const int16_t track = in->OwnerTrack;
  // A program name being typed is taken, as when the frame loses the focus.
  if (track >= 0 && ProgramRenameTrack == track) RenameProgramFromEditor();
  const bool followed = in->AutomationMode != 0;
  if (track >= 0 && !followed) SaveTrackPluginState(track, 1);
  in->AutomationMode = 0;
  in->EditorOpen = 0;
  ShowPluginEditorFrame(in, false);
  if (in->Owner && in->Owner->Kind == PluginKindDirectX) {
    // The page and its frame exist only while the editor is open.
    CloseDxPropertyPage(in);
    DestroyPluginEditorWindow(in->EditorFrame);
    in->EditorFrame = in->EditorChild = nullptr;
  }
  // A plug-in shown on the mixer's page: the page goes with it.
  if (in == MixerPluginInstance) CloseMixerWindow(PluginPageSlot);
  if (ActiveEditorTrack == track) ActiveEditorTrack = -1;
  // An editor that followed recorded automation leaves the track's own state: it goes back in.
  if (followed && track >= 0) RestoreTrackPluginState(track, in->AutomationPreset >= 0 || in->AutomationProgram >= 0);
  return 1;
}

void ClosePluginInstanceEditor(PluginInstance* in) { CloseInstanceEditor(in); }

void ClosePluginEditors(int track) {
  if (!PluginTable) return;
  for (int p = 0; p < PluginCount; ++p) {
    PluginInfo& info = PluginTable[p];
    for (int s = 0; info.Instances && s < PluginInstanceSlots; ++s) {
      PluginInstance* in = &info.Instances[s];
      if (!LiveSlot(in) || !in->EditorOpen) continue;
      if (track != 0x8000 && in->OwnerTrack != track) continue;
      CloseInstanceEditor(in);
    }
  }
}

int16_t OpenTrackPluginEditor(int16_t track, int audition) {
  if (!TrackUsed(track)) return 0;
  TrackRecord& r = Track(track);
  if (!r.Enabled) {
    LockMixerForTrack(track);
    r.Enabled = 1;
    UnlockMixerForTrack(track);
    ReconcilePluginInstances();
  }
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr)) return 0;
  const bool directX = info->Kind == PluginKindDirectX;
  if (!in->Effect && !directX) return 0;
  if (in->EditorOpen) {
    CloseInstanceEditor(in);
    return 0;
  }
  // One editor per plug-in: the other instances' editors close.
  for (int s = 0; info->Instances && s < PluginInstanceSlots; ++s) {
    PluginInstance* other = &info->Instances[s];
    if (other != in && LiveSlot(other) && other->EditorOpen) CloseInstanceEditor(other);
  }
  // A DirectX plug-in's frame holds its first property page and lives while the editor is open;
  // the page shows the track's own state.
  if (directX && !in->EditorFrame) {
    HoldTrackFromMixer(track);
    const bool made = CreatePluginEditorWindow(in) != nullptr;
    if (made) RestoreTrackPluginState(track, 1);
    ReleaseTrackToMixer(track);
    FocusMainWindow();
    if (!made) return 0;
  }
  // A plug-in without an editor of its own is shown on the mixer's plug-in page: a row of its own
  // for each parameter.
  if (!in->EditorFrame) {
    in->AutomationMode = HasParameterAutomation(track) ? 1 : 0;
    ++AutomationApplyDepth;
    MixerPluginInstance = in;
    in->EditorOpen = 1;
    OpenMixerWindow(PluginPageSlot, track);
    const bool shown = IsMixerWindowOpen(PluginPageSlot);
    if (shown) {
      ApplyPluginAutomationNow(track, 1);
    } else {
      in->EditorOpen = 0;
      MixerPluginInstance = nullptr;
    }
    --AutomationApplyDepth;
    if (shown && audition && !IsPlaying.load() && !in->NamesMidiKeys) RequestTrackSoundRefresh(track);
    return shown ? 1 : 0;
  }
  in->AutomationMode = HasParameterAutomation(track) ? 1 : 0;
  ++AutomationApplyDepth;
  HoldEngine();
  in->EditorOpen = 1;
  ApplyPluginAutomationNow(track, 1);
  SelectEditorProgram(in, r.PluginProgram);
  ShowPluginEditorFrame(in, true);
  UpdatePluginWindowTitle(track, 1);
  EditorRefreshState = 0;
  PluginAutomation(0);
  // The open editor's reports are watched from now: what it changes is recorded and kept.
  in->EditorChanged = 1;
  ReleaseEngine();
  --AutomationApplyDepth;
  if (audition && !IsPlaying.load() && !in->NamesMidiKeys) RequestTrackSoundRefresh(track);
  return 1;
}

bool ToggleTrackPluginEditor(int16_t track) { return OpenTrackPluginEditor(track, 1) != 0; }

void BuildPluginWindowTitle(int16_t track, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr)) return;
  char program[64] = "";
  GetProgramName(in, Track(track).PluginProgram, program, track, 0);
  char title[400];
  if (program[0] && std::strcmp(program, info->EffectName) != 0)
    std::snprintf(title, sizeof title, "Track %d - %s - %s", track + 1, info->EffectName, program);
  else
    std::snprintf(title, sizeof title, "Track %d - %s", track + 1, info->EffectName);
  // Started with "-pluginid": the plug-in's identifier, scrambled, and its library's file name.
  if (ShowPluginIds && info->Kind != PluginKindDirectX) {
    const char* file = info->DllPath;
    for (const char* p = info->DllPath; *p; ++p)
      if (*p == '\\' || *p == '/') file = p + 1;
    const size_t used = std::strlen(title);
    std::snprintf(title + used, sizeof title - used, " - < %08x : %s >",
                  ScramblePluginId(static_cast<uint32_t>(info->UniqueId)), file);
  }
  // An effect track with an audio routing of its own is named by where it plays.
  if (HasEffectTrackRouting(track)) {
    const int routing = static_cast<int16_t>(Track(track).AudioRouting);
    char device[DeviceNameSize + 16];
    RoutingDeviceName(routing, device, sizeof device);
    if (routing == 99)
      std::snprintf(title, sizeof title, "Track %d - Preview Output", track + 1);
    else
      std::snprintf(title, sizeof title, "Track %d - %s %s", track + 1, device,
                    routing < 0 ? "Input Monitor" : "Direct Output");
  }
  // Following recorded automation: the bars it writes to, after the first 64 characters.
  if (in->AutomationMode == 1) {
    int first = 0, count = 1;
    GetAutomationRange(&first, &count);
    title[64] = '\0';
    const size_t used = std::strlen(title);
    if (count <= 1)
      std::snprintf(title + used, sizeof title - used, " - Bar %d", first + 1);
    else
      std::snprintf(title + used, sizeof title - used, " - Bars %d to %d", first + 1, first + count);
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", title);
}

uint32_t PluginTextColour(const PluginInstance* in) {
  if (!in || in->Colour < 0) return GetTextColour(14);
  const uint32_t c = static_cast<uint32_t>(in->Colour);
  const uint32_t sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
  return sum < 384 ? 0xFFFFFFu : 0u;
}

uint32_t ScramblePluginId(uint32_t id) {
  // Digit i of the result (from the highest) is digit kFrom[i] of the identifier, substituted.
  static const int kFrom[8] = {5, 2, 7, 0, 3, 6, 1, 4};
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t digit = (id >> (4 * (7 - kFrom[i]))) & 0xF;
    out = (out << 4) | ((digit * 7 + 3) & 0xF);
  }
  return out;
}

void BeginEditorGesture(PluginInstance* in) {
  if (!in || !in->EditorOpen) return;
  if (in->OwnerTrack >= 0 && IsTrackUsed(in->OwnerTrack)) BeginUndoableChange(in->OwnerTrack, 208);
  in->EditorChanged = 1;
}

// ---- The strip's commands --------------------------------------------------------------------

int MapEditorStripCommand(PluginInstance* in, int control, int selection) {
  if (!in || selection < 0) return 0;
  switch (control) {
    case 0:
      return selection == 1 ? CommandAutomation : CommandTrackSettings;
    case 1:
      return CommandFirstOutput + selection;
    case 2:
      EditorChosenProgram = selection;
      return CommandProgramChosen;
    default:
      return 0;
  }
}

void HandlePluginMenuCommand(int command, int16_t track, int fromFrame, void*) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !in->Effect) return;
  if (!fromFrame && !in->EditorOpen) return;
  StopPreview();
  HoldEngine();
  TrackRecord& r = Track(track);
  const int pairs = in->Effect->numOutputs / 2 > 0 ? in->Effect->numOutputs / 2 : 1;
  if (command >= CommandFirstOutput && command < CommandFirstOutput + 2 * pairs) {
    LockMixerForTrack(track);
    const int n = command - CommandFirstOutput;
    r.PluginOutputs = static_cast<int16_t>(n / 2);
    r.SingleOutputs = static_cast<int16_t>(n % 2);
    UpdatePluginWindowTitle(track, 1);
    MarkSongModified();
    ReleaseEngine();
    UnlockMixerForTrack(track);
    return;
  }
  bool locked = false;
  bool raised = false;
  bool soundChanged = false;
  switch (command) {
    case CommandProgramChosen:
      if (in->AutomationMode == 0 && EditorChosenProgram >= 0 && EditorChosenProgram != r.PluginProgram) {
        LockMixerForTrack(track);
        locked = true;
        SaveTrackPluginState(track, 1);
        BeginUndoableChange(track, 231);
        r.PluginProgram = static_cast<int16_t>(EditorChosenProgram);
        SetProgramWithValues(in, EditorChosenProgram, track, 1);
        CommitUndoableChange(track);
        soundChanged = true;
      }
      break;
    case CommandRenameProgram:
      // A name still being edited is taken first: the box is then filled anew.
      RenameProgramFromEditor();
      BeginProgramRename(in, track);
      ProgramRenameTrack = track;
      break;
    case CommandImportFxp:
    case CommandImportFxb:
      ImportFxpFxb(track, command == CommandImportFxp ? 1 : 2);
      break;
    case CommandExportFxp:
    case CommandExportFxb:
      ExportFxpFxb(track, command == CommandExportFxp ? 1 : 2);
      break;
    case CommandSavePreset:
      ExportFxpFxb(track, 0);
      break;
    case CommandExportPrograms:
      ExportProgramsAsPresets(track);
      break;
    case CommandTrackSettings:
      if (in->AutomationMode == 0) {
        ReleaseEngine();
        return;
      }
      LockMixerForTrack(track);
      locked = true;
      in->AutomationMode = 0;
      RestoreTrackPluginState(track, 0);
      soundChanged = HasParameterAutomation(track);
      break;
    case CommandAutomation: {
      if (in->AutomationMode == 1) {
        ReleaseEngine();
        return;
      }
      LockMixerForTrack(track);
      locked = true;
      ++AutomationApplyDepth;
      raised = true;
      const bool playing = IsPlaying.load() != 0;
      SaveTrackPluginState(track, 1);
      soundChanged = HasParameterAutomation(track) && playing == (IsPlaying.load() != 0);
      in->AutomationMode = 1;
      for (int32_t& p : RecordedParams) p = -1;
      break;
    }
    case CommandReloadPreset:
      BeginUndoableChange(track, 208);
      LockMixerForTrack(track);
      locked = true;
      if (info->Kind == PluginKindVstInstrument && LoadPresetIntoTrack(track, r.FileName)) RestoreTrackPluginState(track, 1);
      CommitUndoableChange(track);
      break;
    default:
      break;
  }
  if (soundChanged && fromFrame && !IsPlaying.load() && info->Kind == PluginKindVstInstrument && !in->NamesMidiKeys)
    RequestTrackSoundRefresh(track);
  ApplyPluginAutomationNow(track, 1);
  UpdatePluginWindowTitle(track, 1);
  EditorRefreshState = 0;
  PluginAutomation(2);
  if (raised) --AutomationApplyDepth;
  ReleaseEngine();
  if (locked) UnlockMixerForTrack(track);
}
