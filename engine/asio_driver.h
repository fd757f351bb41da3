// Our declarations of the ASIO driver interface: the driver object (a COM in-process object whose
// own methods use the member-call convention), the buffer and channel descriptions handed to it,
// the callbacks it calls on its own thread, and the time information of a buffer switch. The
// layouts are those of the published interface on Windows, where "long" is 32 bits; the fixed
// width types keep them so in the native build too, which tests the host against drivers of its own.
#pragma once

#include <cstdint>

// The calling convention of the three object-lifetime methods every COM object starts with.
#if defined(_WIN32) && defined(__i386__)
#define ASIO_COM_CALL __attribute__((stdcall))
#else
#define ASIO_COM_CALL
#endif

using AsioBool = int32_t;
using AsioError = int32_t;
using AsioSampleRate = double;

enum : AsioError {
  AsioOk = 0,
  AsioSuccess = 0x3f4847a0,
  AsioNotPresent = -1000,
  AsioHwMalfunction = -999,
  AsioInvalidParameter = -998,
  AsioInvalidMode = -997,
  AsioSpNotAdvancing = -996,
  AsioNoClock = -995,
  AsioNoMemory = -994,
};

// The sample types of a channel.
enum AsioSampleType : int32_t {
  AsioInt16MSB = 0,
  AsioInt24MSB = 1,
  AsioInt32MSB = 2,
  AsioFloat32MSB = 3,
  AsioFloat64MSB = 4,
  AsioInt32MSB16 = 8,
  AsioInt32MSB18 = 9,
  AsioInt32MSB20 = 10,
  AsioInt32MSB24 = 11,
  AsioInt16LSB = 16,
  AsioInt24LSB = 17,
  AsioInt32LSB = 18,
  AsioFloat32LSB = 19,
  AsioFloat64LSB = 20,
  AsioInt32LSB16 = 24,
  AsioInt32LSB18 = 25,
  AsioInt32LSB20 = 26,
  AsioInt32LSB24 = 27,
};

// A 64-bit count in two 32-bit halves.
struct AsioSamples {
  uint32_t hi;
  uint32_t lo;
};
using AsioTimeStamp = AsioSamples;

inline int64_t AsioSamplesValue(const AsioSamples& s) {
  return static_cast<int64_t>((static_cast<uint64_t>(s.hi) << 32) | s.lo);
}
inline AsioSamples MakeAsioSamples(int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  return AsioSamples{static_cast<uint32_t>(u >> 32), static_cast<uint32_t>(u)};
}

struct AsioClockSource {
  int32_t index;
  int32_t associatedChannel;
  int32_t associatedGroup;
  AsioBool isCurrentSource;
  char name[32];
};

struct AsioChannelInfo {
  int32_t channel;
  AsioBool isInput;
  AsioBool isActive;
  int32_t channelGroup;
  AsioSampleType type;
  char name[32];
};

struct AsioBufferInfo {
  AsioBool isInput;
  int32_t channelNum;
  void* buffers[2];  // the two halves of the double buffer, filled by createBuffers
};

enum : uint32_t {
  AsioSystemTimeValid = 1,
  AsioSamplePositionValid = 2,
  AsioSampleRateValid = 4,
  AsioSpeedValid = 8,
  AsioSampleRateChanged = 16,
  AsioClockSourceChanged = 32,
};

struct AsioTimeInfo {
  double speed;
  AsioTimeStamp systemTime;
  AsioSamples samplePosition;
  AsioSampleRate sampleRate;
  uint32_t flags;
  char reserved[12];
};

struct AsioTimeCode {
  double speed;
  AsioSamples timeCodeSamples;
  uint32_t flags;
  char future[64];
};

struct AsioTime {
  int32_t reserved[4];
  AsioTimeInfo timeInfo;
  AsioTimeCode timeCode;
};

// The callbacks the host gives createBuffers; the driver calls them on its own thread.
struct AsioCallbacks {
  void (*bufferSwitch)(int32_t index, AsioBool directProcess);
  void (*sampleRateDidChange)(AsioSampleRate rate);
  int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* option);
  AsioTime* (*bufferSwitchTimeInfo)(AsioTime* params, int32_t index, AsioBool directProcess);
};

// The selectors of asioMessage.
enum : int32_t {
  AsioSelectorSupported = 1,
  AsioEngineVersion = 2,
  AsioResetRequest = 3,
  AsioBufferSizeChange = 4,
  AsioResyncRequest = 5,
  AsioLatenciesChanged = 6,
  AsioSupportsTimeInfo = 7,
  AsioSupportsTimeCode = 8,
  AsioMmcCommand = 9,
};

// A class or interface identifier, laid out as the system's GUID.
struct AsioGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// The driver object. The first three methods are the COM object's lifetime; the rest are the
// driver's, in the order of its table of methods.
class IAsioDriver {
 public:
  virtual int32_t ASIO_COM_CALL QueryInterface(const AsioGuid& iid, void** object) = 0;
  virtual uint32_t ASIO_COM_CALL AddRef() = 0;
  virtual uint32_t ASIO_COM_CALL Release() = 0;

  virtual AsioBool init(void* systemHandle) = 0;
  virtual void getDriverName(char* name) = 0;  // at most 32 characters
  virtual int32_t getDriverVersion() = 0;
  virtual void getErrorMessage(char* text) = 0;  // at most 124 characters
  virtual AsioError start() = 0;
  virtual AsioError stop() = 0;
  virtual AsioError getChannels(int32_t* inputs, int32_t* outputs) = 0;
  virtual AsioError getLatencies(int32_t* inputLatency, int32_t* outputLatency) = 0;
  virtual AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                  int32_t* granularity) = 0;
  virtual AsioError canSampleRate(AsioSampleRate rate) = 0;
  virtual AsioError getSampleRate(AsioSampleRate* rate) = 0;
  virtual AsioError setSampleRate(AsioSampleRate rate) = 0;
  virtual AsioError getClockSources(AsioClockSource* clocks, int32_t* count) = 0;
  virtual AsioError setClockSource(int32_t reference) = 0;
  virtual AsioError getSamplePosition(AsioSamples* position, AsioTimeStamp* systemTime) = 0;
  virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
  virtual AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                  AsioCallbacks* callbacks) = 0;
  virtual AsioError disposeBuffers() = 0;
  virtual AsioError controlPanel() = 0;
  virtual AsioError future(int32_t selector, void* option) = 0;
  virtual AsioError outputReady() = 0;

 protected:
  ~IAsioDriver() = default;
};

// Parses a 38-character "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" text; false when it is not one.
bool ParseAsioGuid(const char* text, AsioGuid* out);
