// vstprobe: loads native VST 2 plug-ins and prints what each one reported.
//   vstprobe [--effect] [--in-process] [--blocks N] PATH...
// Plug-ins are driven with a note (--effect: with a sine on their inputs instead). Each runs in a
// forked child unless --in-process is given. Exits non-zero when any probe failed. Under the
// sanitizer build, LSAN_OPTIONS=suppressions=testkit/vstprobe/lsan.supp leaves out the known leaks
// inside plug-ins.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/vstprobe/vst_probe.h"

static int usage() {
  std::fprintf(stderr, "usage: vstprobe [--effect] [--in-process] [--blocks N] PATH...\n");
  return 2;
}

int main(int argc, char** argv) {
  vstprobe::ProbeOptions options;
  bool inProcess = false;
  int failures = 0;
  int paths = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--effect") == 0) {
      options.stimulus = vstprobe::kStimulusSignal;
    } else if (std::strcmp(a, "--synth") == 0) {
      options.stimulus = vstprobe::kStimulusNote;
    } else if (std::strcmp(a, "--in-process") == 0) {
      inProcess = true;
    } else if (std::strcmp(a, "--blocks") == 0 && i + 1 < argc) {
      options.blocks = std::atoi(argv[++i]);
    } else if (a[0] == '-') {
      return usage();
    } else {
      ++paths;
      if (inProcess) {
        static vstprobe::ProbeReport report;
        vstprobe::probe_plugin(a, options, &report);
        std::fputs(vstprobe::format_report(report).c_str(), stdout);
        if (!report.completed || report.failure[0]) ++failures;
      } else {
        vstprobe::ChildOutcome o = vstprobe::probe_plugin_in_child(a, options, 60000);
        std::fputs(vstprobe::format_report(o.report).c_str(), stdout);
        std::string why = vstprobe::describe_child_failure(o);
        if (!why.empty()) {
          std::printf("PROBE FAILED   %s\n", why.c_str());
          ++failures;
        }
        if (!o.output.empty()) {
          std::printf("--- what the plug-in printed ---\n%s", o.output.c_str());
          if (o.output.back() != '\n') std::printf("\n");
        }
      }
      std::printf("\n");
    }
  }
  if (paths == 0) {
    return usage();
  }
  return failures ? 1 : 0;
}
