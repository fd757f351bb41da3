// The precompiled header of the Windows-facing test files is made with this file's settings (see
// corvina_test_main_win); the file itself holds nothing.
