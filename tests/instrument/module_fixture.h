// A stand-in for the plug-in object that owns modules: one engine and a tuning table.
#pragma once

#include "instrument/module.h"
#include "instrument/support_utils.h"

namespace oriel_test {

class FakeOwner : public ModuleOwner {
 public:
  ModuleGroup* GetChannelEngine(int32_t channel) override {
    return channel == 0 && hasEngine ? &engine : nullptr;
  }
  const TuningTable* GetTuningTable() const override { return &tuning; }

  bool hasEngine = true;
  ModuleGroup engine;
  TuningTable tuning;
};

}  // namespace oriel_test
