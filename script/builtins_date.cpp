#include "script/builtins.h"
#include "script/vm.h"

bool VqInitDateBuiltins(VqScriptVM&) { return true; }
