// Strings of a block as the machine's atoms, in UTF-8 whatever the
// movie's version wrote.
#pragma once
#include <cstdint>

class VqScriptString;
class VqScriptVM;

// The atom for a block's text; texts of SWF 5 and earlier that hold bytes
// above ASCII are converted from the author's code page first.
VqScriptString* VqInternScriptText(VqScriptVM& vm, const char* text, int32_t n, uint8_t swfVersion);
