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
# A clipboard owner that hangs when asked for its text, for the same tests.
add_executable(late_owner tests/wine/late_owner.cpp)
target_link_options(late_owner PRIVATE -s)
# The session's end as Windows sends it, and a start with no console, with
# a hook that refuses the program's window, for the same tests.
add_executable(session_end tests/wine/session_end.cpp)
target_link_options(session_end PRIVATE -s)
add_executable(detached_start tests/wine/detached_start.cpp)
target_link_options(detached_start PRIVATE -s)
add_library(window_refusal SHARED tests/wine/window_refusal.cpp)
set_target_properties(window_refusal PROPERTIES PREFIX "")
target_link_options(window_refusal PRIVATE -s)

# The portable .zip (the program, README and licence) and the .msi, made
# by wixl, which takes its files by names relative to where it runs: both
# from one folder holding what they ship.
set(UPGRADE_CODE aad60874-d64d-4b38-9380-61d3d3e91368)
set(PROGRAM_COMPONENT b7b9fa79-06be-4aa6-b73d-76955a89f352)
set(SHORTCUT_COMPONENT 22e31287-7b5e-4d51-ad4d-783aca21ea70)
set(WINDOWS_PACKAGE_NAME kestrum-${PROJECT_VERSION}-windows-x86_64)
set(SHIPPED ${PROJECT_BINARY_DIR}/shipped/${WINDOWS_PACKAGE_NAME})
configure_file(packaging/windows/kestrum.wxs.in ${PROJECT_BINARY_DIR}/shipped/kestrum.wxs @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.zip
                          ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.msi
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SHIPPED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SHIPPED}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrum> ${SHIPPED}/kestrum.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${SHIPPED}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${SHIPPED}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/shipped
          zip -q -X -r ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.zip ${WINDOWS_PACKAGE_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/kestrum.ico ${SHIPPED}/kestrum.ico
  COMMAND ${CMAKE_COMMAND} -E chdir ${SHIPPED} wixl -a x64
          -o ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.msi ${PROJECT_BINARY_DIR}/shipped/kestrum.wxs
  DEPENDS kestrum ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/assets/kestrum.ico ${PROJECT_BINARY_DIR}/shipped/kestrum.wxs)
add_custom_target(windows_packages DEPENDS ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.zip
                                           ${PROJECT_BINARY_DIR}/${WINDOWS_PACKAGE_NAME}.msi)

# The least a Win32 program costs under the same Wine, for the bench.
add_executable(win32_floor WIN32 bench/win32_floor.cpp)
target_compile_definitions(win32_floor PRIVATE UNICODE _UNICODE)
target_link_options(win32_floor PRIVATE -municode -s -Wl,--gc-sections)
target_link_libraries(win32_floor PRIVATE kestrum_assets user32 gdi32 kernel32)
