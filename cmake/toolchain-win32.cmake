# Cross build for 32-bit Windows with the posix thread model of mingw-w64 (compile check here).
# Its sources are compiled by clang for the mingw-w64 target and linked by mingw's gcc: see
# mingw-clang.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CORVINA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${CMAKE_CURRENT_LIST_DIR}/win32-check-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/win32-check-c++)
set(CMAKE_RC_COMPILER  i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
