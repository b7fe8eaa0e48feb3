# Turns text files into a C++ source that defines one constant string per file.
# Run as a script: cmake -DOUTPUT=... -DNAMESPACE=... -DINPUTS="a.glsl|b.glsl" -P EmbedText.cmake
# The constant's name is k + the file's base name in upper camel case (common.glsl -> kCommon).
# The text is kept byte for byte, leading line feed included.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(content "// Generated from ${INPUTS}. Do not edit.\nnamespace ${NAMESPACE} {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(base "${input}" NAME_WE)
  string(SUBSTRING "${base}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${base}" 1 -1 rest)
  file(READ "${input}" text)
  if(text MATCHES "\\)glsl\"")
    message(FATAL_ERROR "${input} contains the raw-string delimiter )glsl\"")
  endif()
  string(APPEND content "extern const char* const k${first}${rest};\nconst char* const k${first}${rest} = R\"glsl(${text})glsl\";\n")
endforeach()
string(APPEND content "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
