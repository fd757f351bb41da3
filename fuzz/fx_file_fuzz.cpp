// VST program and bank files (".fxp", ".fxb") over arbitrary bytes: the reader checks byteSize,
// the counts and the chunk sizes against the file, so that walking every record of a bank and
// every value and chunk byte it hands out stays inside the input.
#include <cstdint>
#include <cstring>

#include "plugins/fx_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FxFileView view;
  if (ReadFxFile(data, size, &view) != FxReadOk) return 0;
  volatile float sum = 0.0f;
  volatile size_t names = std::strlen(view.name);
  (void)names;
  if (view.values)
    for (int32_t i = 0; i < view.count; ++i) sum = sum + FxValueAt(view.values, i);
  if (view.chunk && view.chunkSize) sum = sum + view.chunk[0] + view.chunk[view.chunkSize - 1];
  if (view.fxMagic == FxBankMagic) {
    uint32_t offset = view.programsOffset;
    FxFileView program;
    for (int32_t p = 0; p < view.count && ReadFxBankProgram(data, size, &offset, &program); ++p) {
      names = std::strlen(program.name);
      for (int32_t i = 0; i < program.count; ++i) sum = sum + FxValueAt(program.values, i);
    }
  }
  return 0;
}
