// Native file systems tell names apart by case, so a name found at all is already in its case.
#include "song/song_upgrade.h"

namespace upgrade_platform {

bool MatchNameCaseOnDisk(char*, size_t) { return false; }

}  // namespace upgrade_platform
