# Header-only libraries from Debian packages, for the targets that use them. Each gets a
# folder in the build tree that holds only a link to the library's own folder under
# /usr/include, so that the Windows cross-build sees that library and no other system
# header.
function(tarnvel_use_system_headers target library)
  set(source /usr/include/${library})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} is missing: run scripts/install-deps.sh")
  endif()
  set(folder ${CMAKE_BINARY_DIR}/system-headers/${library})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${source} ${folder}/${library} SYMBOLIC)
  target_include_directories(${target} SYSTEM PRIVATE ${folder})
endfunction()
