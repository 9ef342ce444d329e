#include "script/builtins.h"

#include <cstdio>

#include "script/vm.h"

VqScriptString* VqIndexAtom(VqScriptVM& vm, int32_t index) {
    char digits[16];
    const int32_t n = std::snprintf(digits, sizeof digits, "%d", index);
    return vm.Atom(digits, n);
}

bool VqScriptVM::InitBuiltins() { return VqInitObjectBuiltins(*this); }
