// The settings file: the ini file named after the product ("Corvina.ini"), opened by its bare
// name through the profile functions, so that it lies in the Windows folder. Every preference
// the program keeps is an integer or a text under one of its sections.
#pragma once

// Reads an integer as the profile functions do: a missing or empty value gives def; otherwise the
// leading decimal number of the text (optionally signed), 0 when the text does not begin with one.
int ReadIniInt(const char* section, const char* key, int def, const char* file);

// Writes an integer as its decimal text to a section of an ini file.
void WriteIniInt(const char* section, const char* key, int value, const char* file);
// A flag of section "MIDI": its text begins with "1".
bool ReadMidiFlag(const char* key);
// A setting of section "Audio" that is 0, 1 or 2 (its first digit); def when it is anything else.
int ReadAudioFlag(const char* key, int def);

// Writes an integer to section "MIDI", "Audio" or "Defaults" of the settings file.
void WriteMidiSetting(const char* key, int value);
void WriteAudioSetting(const char* key, int value);
void WriteDefaultsSetting(const char* key, int value);

// Keys built from paths or names ("LastCopyName" keyed by a song path, "Default Folders" and
// "VSTPaths" keyed by the program folder): the profile format ends a key at its first "=", so a
// text holding one is stored with "%" written "%25" and "=" written "%3D". Texts without "=" keep
// their key byte for byte, so entries written before stay readable.
void EncodeSettingsKey(const char* text, char* out, int size);
int ReadPathKeyedSetting(const char* section, const char* path, const char* def, char* out,
                         int size, const char* file);
bool WritePathKeyedSetting(const char* section, const char* path, const char* value,
                           const char* file);
