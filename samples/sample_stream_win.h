// Windows side of sample streams: shell folders as the folder picker reports them.
#pragma once

// The file-system path of a shell item identifier list (an ITEMIDLIST). When that folder holds
// "target.lnk" whose target starts with a backslash (a network place), the target instead.
// 1 with the path in `path` (size bytes), 0 when the item has no path.
int ResolveShellLink(const void* itemList, char* path, int size);
