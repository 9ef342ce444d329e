// The class registry: components that live in this process are made by
// their class identifier, the way the system's component objects are. A
// component registers a factory under its identifier; a caller asks for an
// instance and owns what it gets. Nothing here knows which components exist.
#pragma once

class WrUnknown {
public:
    virtual ~WrUnknown() = default;
};

using WrClassFactory = WrUnknown* (*)();

// Registers factory under classId (braced text, compared without regard to
// case), replacing an earlier one. False for an empty identifier or no
// factory.
bool WrRegisterClassObject(const char* classId, WrClassFactory factory);
// Takes the class out of the registry; nothing when it is not there.
void WrRevokeClassObject(const char* classId);
bool WrIsClassRegistered(const char* classId);
// A new instance of the class, owned by the caller; null when the class is
// not registered or its factory failed.
WrUnknown* WrCreateInstance(const char* classId);
