// What swfinfo says about fonts, static texts and morph shapes.
#pragma once
#include "tools/info/info_tree.h"

class VqChar;

// Adds a font's glyph count, name, style flags and code table, a text's
// bounds, matrix and records, or a morph's edge count and what differs
// between its start and end, to a dictionary entry; nothing for other
// characters.
void DescribeFontTextOrMorph(const VqChar& character, InfoNode& entry);
