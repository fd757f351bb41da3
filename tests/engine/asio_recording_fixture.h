// Recording through a fake ASIO driver's inputs: the recording fixture with the drivers of
// asio_fixture.h searched, input slot 0 on the first listed ASIO input pair.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/engine/asio_fixture.h"
#include "tests/engine/recording_fixture.h"

namespace corvina_test {

// A signal whose every frame can be told from the others over a test's length: left 3 x frame
// (15 bits), right its negative.
int16_t CountingInput(int64_t frame, int channel);

class AsioRecordingFixture : public RecordingFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The drivers are searched; input slot 0 records the first listed ASIO input pair and, with
  // outputOnDriver, output slot 0 plays the first listed ASIO output pair (else no device).
  void Search(const std::vector<FakeAsioSetup>& drivers, bool outputOnDriver);
  // A card of 2 outputs and 2 inputs in one sample type, its inputs delivering CountingInput.
  static FakeAsioSetup Card(AsioSampleType type);
  // Runs the driver's switches for about the given frames, the recording step after each.
  static void RunSwitches(FakeAsioDriver* driver, int64_t frames);
};

}  // namespace corvina_test
