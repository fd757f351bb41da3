/*
 * Returns the kernel's id for the calling thread through the raw gettid system call.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "base/app_state.h"

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
