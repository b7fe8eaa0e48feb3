# Platform seams of the build: how the GL libraries are found and how a plug-in library is linked.
# veilrun::gl carries GLEW and the system's OpenGL.
if(WIN32)
  # GLEW is built from Debian's glew source by scripts/build-windows (GLEW_SOURCE_DIR).
  if(NOT GLEW_SOURCE_DIR)
    message(FATAL_ERROR "GLEW_SOURCE_DIR must name the unpacked glew source")
  endif()
  enable_language(C)
  add_library(glew_static STATIC ${GLEW_SOURCE_DIR}/src/glew.c)
  target_compile_options(glew_static PRIVATE -w)  # not our code: its warnings are not ours to fix
  target_include_directories(glew_static PUBLIC ${GLEW_SOURCE_DIR}/include)
  target_compile_definitions(glew_static PUBLIC GLEW_STATIC)
  target_link_libraries(glew_static PUBLIC opengl32)
  add_library(veilrun::gl ALIAS glew_static)
  # Every Windows program and library carries its C and C++ runtimes and winpthread inside, so that
  # it imports only system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  find_package(GLEW REQUIRED)
  add_library(veilrun_gl INTERFACE)
  target_link_libraries(veilrun_gl INTERFACE GLEW::GLEW OpenGL::GL)
  add_library(veilrun::gl ALIAS veilrun_gl)
endif()

function(veilrun_plugin_link_options target)
  if(WIN32)
    # Exactly the two entry points, undecorated; nothing from the static runtimes.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/exports.def)
    target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols -s)
  else()
    target_link_options(${target} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map")
    # Every symbol resolved within the library, except in sanitizer builds: there the sanitizer
    # runtime lives in the program that loads it.
    if(NOT VEILRUN_SANITIZE AND NOT VEILRUN_FUZZ)
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()
