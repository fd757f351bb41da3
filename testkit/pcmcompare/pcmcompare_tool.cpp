// pcmcompare: checks a recorded raw PCM file against a reference file or a generated sine and
// prints the figures; see RunPcmCompareTool for the arguments.
#include <cstdio>
#include <string>

#include "testkit/pcmcompare/pcm_compare.h"

int main(int argc, char** argv) {
  std::string out;
  const int status = corvina_testkit::RunPcmCompareTool(argc, argv, &out);
  std::fputs(out.c_str(), status == 2 ? stderr : stdout);
  return status;
}
