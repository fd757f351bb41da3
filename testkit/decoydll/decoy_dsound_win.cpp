// A library named like the system's DirectSound that a test plants in a folder searched before the
// system folder. Loading it by mistake is seen by its module path and by its entry points, which
// create no device.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DirectSoundCreate(const GUID*, void** object, void*) {
  if (object) *object = nullptr;
  return E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DirectSoundEnumerateA(void*, void*) { return E_FAIL; }
