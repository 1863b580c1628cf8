# Build settings shared by every target of ours: warnings as errors and the Windows
# character and version definitions, set in this one place.
add_library(tarnvel_settings INTERFACE)
target_compile_options(tarnvel_settings INTERFACE -Wall -Wextra -Werror)
if(WIN32)
  target_compile_definitions(tarnvel_settings INTERFACE
    UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 __USE_MINGW_ANSI_STDIO=1)
  target_compile_options(tarnvel_settings INTERFACE -municode)
  target_link_options(tarnvel_settings INTERFACE -municode)
endif()
