/*
 * Holds the version-dependent facts of the song file format and the reader that takes its bytes
 * from memory or from an open file. The size functions and the section names are plain lookups,
 * and the two message functions put their text in the caller's buffer and show nothing themselves.
 * SongReader keeps position and size in step with what was read, so a failed read also limits the
 * reads after it.
 */
#include "song/song_file_format.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/exception_report.h"
#include "song/song_model.h"

namespace {

struct SectionNames {
  const char* marker;
  const char* word;
};

// Indexed by the value of SongSection without a range check, so the rows must stay in the order of
// that enum.
const SectionNames kSections[] = {
    {"[Tracks]", "track"}, {"[Notes]", "note"}, {"[Controls]", "control"},
    {"[Bars]", "bar"},     {"[Plugins]", "plugin"},
};

const SectionNames& NamesOf(SongSection section) {
  return kSections[static_cast<int>(section)];
}

}  // namespace

const char* SectionMarker(SongSection section) { return NamesOf(section).marker; }
const char* SectionWord(SongSection section) { return NamesOf(section).word; }

int StoredTrackRecordBytes(int version) {
  if (version < 300) return 227;
  if (version < 307) return 877;
  return static_cast<int>(TrackRecordSize);
}

int StoredNoteBytes(int version) {
  if (version < 300) return 0;
  if (version < 312) return OldNoteBytes;
  return 20;
}

bool CheckSongVersion(int version, const char* fileName, char* text, size_t size) {
  // Comes before the range tests, so versions 224 to 299 get this message whatever the accepted
  // limits are. When true is returned, text is left untouched.
  if (version >= 224 && version <= 299) {
    std::snprintf(text, size, "Sorry, songs saved with test versions are no longer supported");
    return false;
  }
  const char* need = nullptr;
  if (version > SongFormatVersion) need = "A more recent";
  if (version < FirstAcceptedVersion) need = "An earlier";
  if (!need) return true;
  std::snprintf(text, size,
                "Can't load %s as it's not recognised as a valid song (incorrect version). %s "
                "version of %s is required to open this song.\n[Error code %u/%u]",
                fileName, need, ProductName, static_cast<unsigned>(SongFormatVersion),
                static_cast<unsigned>(version));
  return false;
}

void FormatSectionMessage(SongSection section, const char* fileName, char* text, size_t size) {
  const char* address = SupportAddress[0] ? SupportAddress : "the support address";
  std::snprintf(text, size,
                "Can't load %s as it's not recognised as a valid song (invalid %s data).\n\n"
                "Please send a copy of this file to %s for more information.",
                fileName, SectionWord(section), address);
}

bool SongReader::Read(void* out, int64_t count) {
  // A request beyond the remaining bytes is refused whole: nothing is copied and position stays.
  if (count < 0 || count > Remaining()) return false;
  if (count == 0) return true;
  if (data) {
    std::memcpy(out, data + position, static_cast<size_t>(count));
  } else {
    // Large blocks are read in pieces that fit the 32-bit file call.
    uint8_t* to = static_cast<uint8_t*>(out);
    int64_t done = 0;
    while (done < count) {
      int64_t piece = count - done;
      if (piece > 0x40000000) piece = 0x40000000;
      // The call takes no offset and reads on from the file's own position, which must therefore
      // agree with position.
      uint32_t n = ReadFileBytes(file, to + done, static_cast<uint32_t>(piece));
      done += n;
      if (n != piece) {
        position += done;
        size = position;  // the file ended early: nothing more can be read
        return false;
      }
    }
  }
  position += count;
  return true;
}

bool SongReader::ReadMarker(const char* marker) {
  // Room for a marker of at most 15 characters and its zero; the longest in the table,
  // "[Controls]", takes 11 bytes.
  char bytes[16] = {};
  int64_t length = static_cast<int64_t>(std::strlen(marker)) + 1;
  // The terminating zero is part of the stored marker, so "[Notes]" takes 8 bytes. With 5 left,
  // those 5 are read and the result is false; bytes read stay consumed after a mismatch too.
  int64_t take = length < Remaining() ? length : Remaining();
  if (!Read(bytes, take)) return false;
  return take == length && std::memcmp(bytes, marker, static_cast<size_t>(length)) == 0;
}
