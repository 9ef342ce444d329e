// Script values: undefined, null, booleans, IEEE doubles, strings and
// objects. A value is 16 bytes and copied freely; the strings and objects
// it points at belong to the heap, which finds them from its roots.
#pragma once
#include <cstdint>

class VqObject;
class VqScriptString;

enum class VqType : uint8_t { Undefined, Null, Boolean, Number, String, Object };

struct VqValue {
    VqType type = VqType::Undefined;
    union {
        bool boolean;
        double number;
        VqScriptString* string;
        VqObject* object;
    };

    VqValue() : number(0) {}
    static VqValue Null() {
        VqValue v;
        v.type = VqType::Null;
        return v;
    }
    static VqValue Bool(bool b) {
        VqValue v;
        v.type = VqType::Boolean;
        v.boolean = b;
        return v;
    }
    static VqValue Number(double n) {
        VqValue v;
        v.type = VqType::Number;
        v.number = n;
        return v;
    }
    static VqValue String(VqScriptString* s) {
        VqValue v;
        v.type = VqType::String;
        v.string = s;
        return v;
    }
    // A null object gives undefined.
    static VqValue Object(VqObject* o) {
        VqValue v;
        if (o) {
            v.type = VqType::Object;
            v.object = o;
        }
        return v;
    }

    bool IsUndefined() const { return type == VqType::Undefined; }
    bool IsNull() const { return type == VqType::Null; }
    bool IsVoid() const { return type == VqType::Undefined || type == VqType::Null; }
    bool IsNumber() const { return type == VqType::Number; }
    bool IsString() const { return type == VqType::String; }
    bool IsObject() const { return type == VqType::Object; }
    VqObject* AsObject() const { return type == VqType::Object ? object : nullptr; }
};
