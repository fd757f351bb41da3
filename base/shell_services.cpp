/*
 * Holds the part of the shell links that needs no system calls: the file-type table, the choice of
 * help page and the text work on command lines. For a mail, ComposeMailtoText encodes the fields
 * and ComposeMailCommand puts the result into a registered template. ExtractProgramPath takes the
 * program out of such a template, and BuildCommandLine puts a quoted program in front of its
 * arguments.
 */
#include "base/shell_services.h"

#include <cstring>

const char* HomePageAddress = "http://www.corvina.example/";
int16_t MailAvailable = -1;

// The icon index counts the program's icon groups in resource order: 0 is icon 3, 1 icon 4, then
// 214 to 221, then 237.
const ShellFileType ShellFileTypes[ShellFileTypeCount] = {
    {"trk", nullptr, " Song", 0},
    {"set", "MultiSample Set", nullptr, 1},
    {"kit", "Midi Drum Kit", nullptr, 1},
    {"mdf", "Midi Sound", nullptr, 2},
    {"seq", "Note Sequence", nullptr, 4},
    {"qxc", "Colour Scheme", nullptr, 5},
    {"qxi", "Midi Instrument", nullptr, 3},
    {"qxs", "VSTi Preset", nullptr, 3},
    {"qxx", "DXi Preset", nullptr, 3},
    {"tkl", "Mix File", nullptr, 0},
    {"gms", "GM Audio Samples", nullptr, 3},
    {"qx1", nullptr, " Track Tool", 7},
    {"qx2", nullptr, " Track Tool", 8},
    {"qx8", nullptr, " Track Tool", 9},
    {"qx3", nullptr, " Audio Effect", 6},
    {"qx4", nullptr, " Midi Effect", 6},
    {"qxp", nullptr, " Playlist", 10},
    {"qx5", "VST Preset", nullptr, 6},
    {"qx6", "DirectX Preset", nullptr, 6},
};

HelpRequest ResolveHelpTopic(uint16_t topic, int contextMode, bool noteRecording) {
  if (contextMode == 0) return {HelpRequest::Context, topic};
  switch (topic) {
    case 104:
    case 1001:
      return {HelpRequest::DefaultPage, 0};
    case 100:
      return {HelpRequest::Context, noteRecording ? 10u : 9u};
    case 101:
      return {HelpRequest::Context, 15};
    case 102:
      return {HelpRequest::Context, 6};
    default:
      return {HelpRequest::None, 0};
  }
}

void ExtractProgramPath(char* text) {
  if (!text || !*text) return;
  if (text[0] == '"') {
    char* close = std::strchr(text + 1, '"');
    // For "C:\M P\m.exe" in quotes the closing quote is at index 13, so n is 12. Without a closing
    // quote the whole remainder is kept.
    size_t n = close ? static_cast<size_t>(close - text - 1) : std::strlen(text + 1);
    // Source and target overlap, being one byte apart, which memcpy does not allow.
    std::memmove(text, text + 1, n);
    text[n] = '\0';
    return;
  }
  if (char* blank = std::strchr(text, ' ')) *blank = '\0';
}

namespace {

void AppendEncoded(std::string& out, const char* text, bool address) {
  static const char hex[] = "0123456789ABCDEF";
  // The bytes are read as unsigned so that c >> 4 stays between 0 and 15 for values above 127. A
  // blank (0x20) becomes "%20" and 0xE9 becomes "%E9".
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || (address && c == '@');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

}  // namespace

std::string ComposeMailtoText(const char* address, const char* cc, const char* subject,
                              const char* body) {
  std::string out = "mailto:";
  AppendEncoded(out, address, true);
  out += "?subject=";
  AppendEncoded(out, subject, false);
  // The subject is written even when empty, so the "?" is already in place and cc can start with
  // "&".
  if (cc && *cc) {
    out += "&cc=";
    AppendEncoded(out, cc, true);
  }
  out += "&body=";
  AppendEncoded(out, body, false);
  return out;
}

std::string ComposeMailCommand(const char* commandTemplate, const std::string& mailto) {
  const char* mark = commandTemplate ? std::strstr(commandTemplate, "%1") : nullptr;
  if (!mark) return std::string();
  std::string out(commandTemplate, static_cast<size_t>(mark - commandTemplate));
  out += mailto;
  // Skips the two characters of "%1" and keeps the rest, such as a closing quote: m.exe "%1"
  // becomes m.exe "mailto:...". A second "%1" stays as it is.
  out += mark + 2;
  return out;
}

std::string QuoteArgument(const char* argument) {
  std::string out = "\"";
  for (const char* p = argument ? argument : ""; *p; ++p)
    if (*p != '"') out += *p;  // a path holds no quote; one inside would end the argument
  out += '"';
  return out;
}

std::string BuildCommandLine(const char* program, const char* arguments) {
  std::string out = QuoteArgument(program);
  // Null or empty arguments add no trailing blank, so the result is just the quoted program.
  if (arguments && *arguments) {
    out += ' ';
    out += arguments;
  }
  return out;
}
