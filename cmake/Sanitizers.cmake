# Sanitizer builds, made by scripts/test in build dirs of their own: every target instrumented,
# the plug-in libraries included, so that what the tests load is what is checked.
#   VEILRUN_SANITIZE  "address,undefined" or "thread"
#   VEILRUN_FUZZ      adds clang's coverage instrumentation everywhere and the plugMain fuzz target
set(VEILRUN_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
option(VEILRUN_FUZZ "Build the plugMain fuzz target (needs clang and its libFuzzer)" OFF)

if(VEILRUN_SANITIZE)
  # Kept fast: optimised, with line tables only, so that stack traces still name the line.
  add_compile_options(-fsanitize=${VEILRUN_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VEILRUN_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
    if(VEILRUN_SANITIZE MATCHES "undefined")
      # A host calls a plug-in's plugMain through the C ABI with its own declaration of the types,
      # as every host does; the function-type check compares C++ type identities, which differ
      # by design across that boundary.
      add_compile_options(-fno-sanitize=function
        -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/ubsan-ignore.txt)
    endif()
  endif()
endif()

if(VEILRUN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEILRUN_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
