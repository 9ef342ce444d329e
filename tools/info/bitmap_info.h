// What swfinfo says about a bitmap character.
#pragma once
#include "tools/info/info_tree.h"

class VqChar;

// Adds the picture's size, pixel format, alpha and prepared texture size to
// a dictionary entry; nothing for characters that are not bitmaps.
void DescribeBitmap(const VqChar& character, InfoNode& entry);
