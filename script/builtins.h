// The built-in classes and functions, each family in a file of its own
// that installs itself on the global object.
#pragma once
#include <cstdint>

class VqScriptString;
class VqScriptVM;

// Object, Function, Array's constructor, ASSetPropFlags.
bool VqInitObjectBuiltins(VqScriptVM& vm);

// The atom of an array index ("0", "1", ...).
VqScriptString* VqIndexAtom(VqScriptVM& vm, int32_t index);
