// What the recorder client needs of the platform: Unix paths for the script and a way to start it.
#pragma once

#include <string>
#include <vector>

namespace corvina_testkit {
namespace capture_platform {

// The Unix path of a path of this platform (the same path natively).
bool UnixPath(const std::string& path, std::string* unix_path, std::string* error);
// Starts the recorder script with these arguments, detached from the caller's output; *child is
// a process to reap afterwards, or 0 when the platform gives none.
bool LaunchScript(const std::vector<std::string>& args, long* child, std::string* error);
// Waits at most timeout_ms for the child to end, then kills it; nothing when child is 0.
void ReapScript(long child, int timeout_ms);

}  // namespace capture_platform
}  // namespace corvina_testkit
