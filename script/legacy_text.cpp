/*
 * Pure ASCII and SWF 6 or later text is interned as it stands; other text passes through a
 * converted copy, and failed conversion gives null.
 */
#include "script/legacy_text.h"

#include "platform/legacy_text.h"
#include "script/vm.h"

VqScriptString* VqInternScriptText(VqScriptVM& vm, const char* text, int32_t n, uint8_t swfVersion) {
    bool ascii = true;
    for (int32_t i = 0; i < n && ascii; ++i) ascii = uint8_t(text[i]) < 0x80;
    if (ascii || swfVersion >= 6) return vm.Atom(text, n);
    VqTArray<char> utf8;
    if (!VqLegacyTextToUtf8(text, n, utf8)) return nullptr;
    return vm.Atom(utf8.Data() ? utf8.Data() : "", utf8.Count());
}
