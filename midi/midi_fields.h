// The MIDI fields of a track record as the output reads them, the packing of short messages and
// a walk over the queued messages of a port. Shared by the MIDI output's own files.
#pragma once

#include <cstdint>

#include "song/track_record.h"
#include "midi/midi_output.h"

namespace midi_fields {

// -1 for none (or a value the field cannot carry).
inline int Port(const TrackRecord& r) {
  const int port = r.MidiPort;
  return port >= 0 && port < MidiOutPortCount ? port : -1;
}
inline int Channel(const TrackRecord& r) {
  const int channel = r.MidiChannel;
  return channel >= 0 && channel < 16 ? channel : -1;
}
inline int Program(const TrackRecord& r) {
  const int program = r.MidiProgram;
  return program >= 0 && program <= 127 ? program : -1;
}
inline int BankMsb(const TrackRecord& r) {
  const int bank = r.MidiBank;
  return bank >= 0 && bank <= 127 ? bank : -1;
}
// The bank LSB lives in the sub-kind byte of MIDI tracks; 255 (-1) is none.
inline int BankLsb(const TrackRecord& r) {
  const int bank = static_cast<int8_t>(r.SubKind);
  return bank >= 0 ? bank : -1;
}

// A short message: status in the low byte, the data bytes masked to 7 bits above it.
inline uint32_t Pack(int status, int data1, int data2) {
  return static_cast<uint32_t>(status & 0xFF) | (static_cast<uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<uint32_t>(data2 & 0x7F) << 16);
}

// A slot's messages may be cleared or changed by a writer while the tick reads them: every access
// is a relaxed atomic one (the slot's count and due carry the ordering).
inline uint32_t LoadMessage(const uint32_t* m) { return __atomic_load_n(m, __ATOMIC_RELAXED); }
inline void StoreMessage(uint32_t* m, uint32_t value) { __atomic_store_n(m, value, __ATOMIC_RELAXED); }

// Calls visit(message pointer) for every message of the queued slots of a port (not the sent
// ones).
template <typename Visit>
void ForEachQueuedMessage(MidiOutPort& p, Visit visit) {
  const int highest = p.highestSlot.load();
  for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
    MidiQueueSlot& s = p.queue[i];
    const uint32_t due = s.due.load(std::memory_order_acquire);
    if (due == 0 || due == MidiSlotSent || !s.messages) continue;
    const uint32_t count = s.count.load(std::memory_order_acquire) & ~MidiSlotSealed;
    for (uint32_t m = 0; m < count && m < MidiSlotMessages; ++m) visit(&s.messages[m]);
  }
}

}  // namespace midi_fields
