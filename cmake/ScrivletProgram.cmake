# How every program of the project is built and installed.
#
# The programs start once per text or request, often as CGI programs, so
# each is linked statically when SCRIVLET_STATIC is on and leaves out every
# function it never calls: each page a short run touches costs it a fault.

# scrivlet_library(NAME SOURCE...): a static library of shared or program
# code, built with the project's warnings and section flags.
function(scrivlet_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PUBLIC -Wall -Wextra)
  if(SCRIVLET_STATIC)
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# scrivlet_program(NAME MAIN SOURCE LIBRARIES LIBRARY... [MANUAL PAGE]
# [SHARED_SYSTEM]): the program NAME, built into the top of the build tree
# (where the tests and scripts look for it) and installed with its manual
# page. SHARED_SYSTEM: never fully static, for a program that needs the
# system's shared libraries (name resolution, TLS).
function(scrivlet_program name)
  cmake_parse_arguments(PROGRAM "SHARED_SYSTEM" "MAIN;MANUAL" "LIBRARIES" ${ARGN})
  add_executable(${name} ${PROGRAM_MAIN})
  target_link_libraries(${name} PRIVATE ${PROGRAM_LIBRARIES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(SCRIVLET_STATIC)
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
  endif()
  if(SCRIVLET_FULLY_STATIC AND NOT PROGRAM_SHARED_SYSTEM)
    target_link_options(${name} PRIVATE -static)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(PROGRAM_MANUAL)
    install(FILES ${PROJECT_SOURCE_DIR}/man/${PROGRAM_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
