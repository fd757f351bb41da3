// Breadcrumbs: six 32-bit slots, one per thread or callback context, holding the last message,
// menu command, start-up stage or engine checkpoint of that context. The exception report prints
// them as its error code, so a report says where every thread was when something went wrong.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int BreadcrumbSlotCount = 6;

// Slots by context.
enum : int16_t {
  BreadcrumbUiThread = 0,        // messages, menu commands, start-up and shut-down stages
  BreadcrumbMixerThread = 1,     // "Mixer" thread, bar engine, effect and plug-in rendering
  BreadcrumbPluginCallback = 2,  // the plug-in host callback
  BreadcrumbPreviewThread = 3,   // "Preview" thread, preview rendering, MIDI input
  BreadcrumbAsioCallback = 4,    // ASIO driver callbacks
  BreadcrumbFileThread = 5,      // "File" thread and the rendered-sample cache
};

// Written by their own thread, read by the report: single aligned 32-bit stores, no lock.
extern std::atomic<uint32_t> StageBreadcrumbs[BreadcrumbSlotCount];

// Stores a value in a slot (0 to 5); any other slot number is ignored.
void SetBreadcrumb(int16_t slot, uint32_t value);

// Room for the longest text FormatBreadcrumbs writes, with its terminator.
constexpr size_t BreadcrumbTextSize = 80;

// Writes slot 0 as "%04X", then each non-zero slot 1 to 5 in order as " - %d:%04X".
void FormatBreadcrumbs(char* out, size_t size);
