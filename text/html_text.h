// The HTML subset of text fields: p (align), br, b, i, u, font (face, size,
// color, letterspacing), a (href), li, textformat (leftmargin, rightmargin, indent,
// blockindent, leading), span (kept, no style sheet) and the entities lt,
// gt, amp, quot, apos, nbsp and numeric ones. Unknown tags are dropped and
// their text kept. The parser is a loop over the bytes with a format stack
// of bounded depth: tags nested deeper change nothing, and their closing
// tags are matched against that overflow first.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "text/styled_text.h"

class VqFace;

// Finds the face of a font name in a style; null when there is none (the
// current face is kept then).
class VqFaceResolver {
public:
    virtual ~VqFaceResolver() = default;
    virtual const VqFace* Resolve(const char* name, int32_t length, bool bold, bool italic) = 0;
};

// A link target: a span of the HTML source.
struct VqHtmlLink {
    int32_t start = 0, length = 0;
};

constexpr int32_t kVqHtmlMaxDepth = 64;

// Appends the text of html to out, starting from base, whose face has the
// name baseFace. False only when memory runs out.
bool VqParseHtml(const char* html, int32_t length, const VqTextFormat& base, const char* baseFace,
                 VqFaceResolver* faces, VqStyledText& out, VqTArray<VqHtmlLink>* links);
