# The Win32 backend, linked into the runtime, and the program around it:
# static, stripped, of the GUI subsystem, on user32, gdi32 and kernel32 alone.
add_library(kestrum_win32 STATIC
  screen/win32/clipboard.cpp
  screen/win32/console.cpp
  screen/win32/key_reading.cpp
  screen/win32/keys.cpp
  screen/win32/pointer.cpp
  screen/win32/presentation.cpp
  screen/win32/sizing.cpp
  screen/win32/window_loop.cpp)
target_compile_definitions(kestrum_win32 PUBLIC UNICODE _UNICODE)
target_link_libraries(kestrum_win32 PUBLIC kestrum_backend_support user32 gdi32 kernel32)
target_link_libraries(kestrum_screen PUBLIC kestrum_win32)

string(REPLACE "." "," KESTRUM_VERSION_COMMAS "${PROJECT_VERSION},0")
string(REPLACE "," "." KESTRUM_VERSION_QUAD "${KESTRUM_VERSION_COMMAS}")
set(KESTRUM_MANIFEST ${PROJECT_BINARY_DIR}/generated/kestrum.manifest)
configure_file(screen/win32/kestrum.manifest ${KESTRUM_MANIFEST} @ONLY)
configure_file(screen/win32/kestrum.rc.in ${PROJECT_BINARY_DIR}/generated/kestrum.rc @ONLY)
enable_language(RC)
add_executable(kestrum WIN32 app/main.cpp ${PROJECT_BINARY_DIR}/generated/kestrum.rc)
target_link_libraries(kestrum PRIVATE kestrum_app)
set_source_files_properties(${PROJECT_BINARY_DIR}/generated/kestrum.rc PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/assets/kestrum.ico;${KESTRUM_MANIFEST}")
target_link_options(kestrum PRIVATE -s -Wl,--gc-sections)

# The stand-in that echoes what the runtime polls, for the tests under Wine.
add_executable(input_echo WIN32 tests/e2e/input_echo.cpp)
target_link_libraries(input_echo PRIVATE kestrum_screen)
target_include_directories(input_echo PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(input_echo PRIVATE -s)

