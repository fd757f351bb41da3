// Native sample files: Windows-style paths over POSIX folders.
#pragma once

// Gives drive letter `drive` a folder ("C:\x" is then folder + "/x"); null or "" removes it.
void SetNativeDriveFolder(char drive, const char* folder);
