// Asking sox, a program we did not write, what it reads in a file the program wrote.
#pragma once

#include <cstdio>
#include <string>

namespace corvina_test {

// What sox's soxi says of a file, by one of its flags ("-s" frames, "-r" rate, "-c" channels,
// "-b" bits), without the line end.
inline std::string Soxi(const std::string& flag, const std::string& path) {
  std::string out;
  FILE* pipe = popen(("soxi " + flag + " '" + path + "' 2>&1").c_str(), "r");
  char line[256];
  while (pipe && std::fgets(line, sizeof line, pipe)) out += line;
  if (pipe) pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace corvina_test
