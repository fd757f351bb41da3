// The exception report: one text naming the exception, the guard's place, the breadcrumbs of every
// thread and the active plug-in, shown on the user-interface thread with an offer to mail it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Posted to the main window by a thread that built a report; the window shows it.
constexpr unsigned ErrorReportMessage = 1033;

constexpr size_t ReportTextSize = 2048;
constexpr size_t ActivePluginNameSize = 128;
constexpr size_t ReportAddressSize = 128;

// Report state. The texts are fixed buffers, filled without allocating, so that a report can be
// built while another thread holds the heap.
extern std::atomic<int16_t> ReportInProgress;  // from the start of a report until it is closed
extern std::atomic<int> ContinueReportShown;   // a report of kind 0 was built
extern int16_t MailDeclined;                   // the user said No to the mail question
extern char ReportText[ReportTextSize];        // the last report, as shown
extern char ReportMailBody[ReportTextSize];    // its text up to the active plug-in line
extern char ActivePluginName[ActivePluginNameSize];  // set by the plug-in host around its calls

// Settings: where the report's closing sentence points the user and where mailed reports go.
extern char SupportAddress[ReportAddressSize];
extern char ErrorReportAddress[ReportAddressSize];

// The name of an exception code, or nullptr for a code not in the table.
const char* ExceptionName(uint32_t code);

// The report's mode mark: "S" or, when the division in effect differs from the engine's setting,
// "W", followed by the number of output devices in use.
void FormatReportMode(char* out, size_t size, unsigned buffersInEffect, unsigned mixBuffersPerBar,
                      int outputDevices);

// What a report says, gathered before the text is built.
struct ExceptionReportFacts {
  const char* context;      // the guard's text
  int kind;                 // 0 the program carries on, 1 it ends
  char letter;              // the guard's letter
  uint32_t code;            // the exception code; 0 for a report that is not an exception
  const char* breadcrumbs;  // FormatBreadcrumbs
  const char* mode;         // FormatReportMode
  const char* activePlugin; // empty or null when none
  const char* supportAddress;
};

// Builds the report text into text and the mail body (the text up to and including the active
// plug-in line) into body; both buffers hold size bytes and are always terminated.
void BuildExceptionReportText(const ExceptionReportFacts& facts, char* text, char* body,
                              size_t size);

// The plug-in scan child's log in the program folder.
constexpr const char* PluginSetupLogName = "plugin_setup_log.txt";
// Set when the scan child logged a report: the child then ends with its failure code.
extern std::atomic<int> ScanChildReported;

// What a report asks of the engine, which lies above the services; the shell installs it (each
// may be null, as in a program of the services alone: the mark then reads "S0"). readEngineMode
// gives the numbers of the mode mark (FormatReportMode); haltEngine stops playback, the previews
// and the worker threads before the report is shown.
struct ExceptionReportHooks {
  void (*readEngineMode)(unsigned* buffersInEffect, unsigned* mixBuffersPerBar, int* outputDevices);
  void (*haltEngine)();
};
void SetExceptionReportHooks(const ExceptionReportHooks& hooks);
const ExceptionReportHooks& CurrentExceptionReportHooks();

// Builds a report from the current state and shows it: at once on the user-interface thread,
// otherwise by posting ErrorReportMessage to the main window. Before the user-interface thread is
// stored the calling thread shows it, or in the plug-in scan child appends it to the setup log.
// One report at a time; none during Exit once a report of kind 0 was shown.
void ReportException(const char* context, int kind, char letter, uint32_t code);
// The same report (kind 0) for a fault its caller has contained: the faulting code is called no
// more, so showing the report leaves playback, the previews and the worker threads running.
void ReportContainedException(const char* context, char letter, uint32_t code);

// Shows the last report and offers to mail it (user-interface thread).
void ShowExceptionReport();

// Forgets every report of this run (a fresh start of the program; tests).
void ResetExceptionReportState();
