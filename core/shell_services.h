// Links to programs outside the sequencer: the registered mail program.
#pragma once

// 1 when a mail program is registered for "mailto" links, else 0; with an out buffer (at least
// 260 bytes) it also receives the program's path, empty when there is none.
int IsMailAvailable(char* programPath);

// Opens a new mail in the registered mail program; 1 when the program was started, else 0.
int SendMail(const char* address, const char* cc, const char* subject, const char* body);
