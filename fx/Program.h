// The shader texts of the program builder: the version line, the default vertex stage and the
// assembly of a fragment stage from an effect's header and body.
#pragma once

#include <string>

namespace fx {

// "#version 410 core" and its line feed.
extern const char* const kVersionLine;
// The vertex stage used when the caller gives none: passes the quad's position through and hands
// its texture coordinate to the fragment stage as `uv`.
extern const char* const kDefaultVertexSource;

// The fragment text as it reaches the compiler: version line, the defines (lines of "#define ..."
// that pick a variant of the body; may be null), the effect's header, then the body, with nothing
// between them. A null header or body counts as empty.
std::string fragmentSource(const char* header, const char* body, const char* defines = nullptr);

}  // namespace fx
