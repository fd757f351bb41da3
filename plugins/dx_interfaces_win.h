// Our declarations of the interfaces a DirectX plug-in and its host speak beyond DirectShow's own
// (which come from the platform's strmif.h): the soft-synth interface, the time converter and the
// MIDI event list the host hands a soft synth, and the class and type identifiers the host uses.
// Windows-only; shared by the host and the test plug-ins of testkit/dxplugins.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <objbase.h>
#include <ocidl.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <cstdint>

#include "plugins/dx_blocks.h"

// {5BBDF239-3046-4DAA-8ADD-3B9373545B74}: the soft-synth interface of a DirectX instrument.
constexpr GUID IID_DxSoftSynth = {0x5BBDF239, 0x3046, 0x4DAA, {0x8A, 0xDD, 0x3B, 0x93, 0x73, 0x54, 0x5B, 0x74}};
// {FF76F7C3-F166-11D1-A8E0-0000A0090DAF}: the tempo and time converter of the host context.
constexpr GUID IID_DxTimeConverter = {0xFF76F7C3, 0xF166, 0x11D1, {0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF}};
// {36A22460-0CC9-11D0-8574-00A0C9053912}: the preset interface some DirectX effects offer.
constexpr GUID IID_DxPresets = {0x36A22460, 0x0CC9, 0x11D0, {0x85, 0x74, 0x00, 0xA0, 0xC9, 0x05, 0x39, 0x12}};

// DirectShow's classes and interfaces, by the identifiers the host asks for.
constexpr GUID ClsidDxFilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID ClsidDxFilterMapper = {0xE436EBB2, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID ClsidDxMemoryAllocator = {0x1E651CC0, 0xB199, 0x11D0, {0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45}};
constexpr GUID IidDxFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IidDxFilterMapper = {0x56A868A3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IidDxMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IidDxBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IidDxMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IidDxMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IidDxPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IidDxSpecifyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IidDxPropertyPage = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IidDxUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The audio media type the host and the plug-ins agree on: 32-bit float samples.
constexpr GUID DxMediaTypeAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID DxMediaSubtypeFloat = {0xA0AF4F82, 0xE163, 0x11D0, {0xBA, 0xD9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1A}};
constexpr GUID DxFormatWaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};



// The MIDI events of one block, as the host hands them (slots 4-6 after IUnknown).
struct IDxEventList : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG index, DxMidiEvent* event) = 0;
};

// The host's time converter (slots 4-9 after IUnknown).
struct IDxTimeConverter : public IUnknown {
  virtual LONG STDMETHODCALLTYPE TicksToMilliseconds(LONG ticks) = 0;
  virtual LONG STDMETHODCALLTYPE MillisecondsToTicks(LONG milliseconds) = 0;
  virtual LONG STDMETHODCALLTYPE TicksPerQuarterNote() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved1(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTempo(LONG* reserved, LONG* tempo) = 0;
};

// The soft-synth interface a DirectX instrument offers (slots 4-9 after IUnknown). The host hands
// it the context (whose converter it asks for), starts and stops it, and before each block hands
// it the block's tick range and its events; the audio then goes through the filter's pins.
struct IDxSoftSynth : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetHostContext(IUnknown* context) = 0;   // slot 4
  virtual HRESULT STDMETHODCALLTYPE ReleaseHostContext() = 0;                // slot 5
  virtual HRESULT STDMETHODCALLTYPE BeginBlock(LONG flags) = 0;              // slot 6
  virtual HRESULT STDMETHODCALLTYPE Reserved(LONG value) = 0;                // slot 7
  virtual HRESULT STDMETHODCALLTYPE EndBlock(LONG flags) = 0;                // slot 8
  virtual HRESULT STDMETHODCALLTYPE TakeEvents(LONG startTick, LONG endTick, LONG flags,
                                               IDxEventList* events) = 0;  // slot 9
};

// The preset interface some DirectX effects offer (slots 4-6 after IUnknown).
struct IDxPresets : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPresetCount(LONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPresetName(LONG index, WCHAR* name) = 0;  // 128 characters
  virtual HRESULT STDMETHODCALLTYPE SelectPreset(LONG index) = 0;
};
