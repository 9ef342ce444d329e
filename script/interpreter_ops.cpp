// The actions, one case each. Binary operators read their operands in
// place and replace them with the result, so that what a conversion calls
// back into cannot see them collected.
#include <cmath>

#include "script/builtins.h"
#include "script/interpreter.h"

// Takes the left operand a from below the top and the right operand b from the top, so pushing 5
// then 3 and subtracting gives 2. The first switch holds the operators whose work depends on the
// operand types and returns from each of them; the rest reach the second switch, where both
// operands are already doubles. False means a conversion or an allocation failed, and the operands
// are then still on the stack.
bool VqInterpreter::Arithmetic(uint8_t code) {
    const VqValue b = Peek(0), a = Peek(1);
    switch (code) {
        case kActionAdd2: {
            VqValue pa, pb;
            // Both operands become primitives before either type is tested, left one first, so an
            // object on the right that turns into a string also makes this a concatenation.
            if (!vm.ToPrimitive(a, pa) || !vm.ToPrimitive(b, pb)) return false;
            // One string is enough to join: "1" and 2 give "12", while 1 and 2 go on to the sum
            // below and give 3.
            if (pa.IsString() || pb.IsString()) {
                VqScriptString *sa, *sb;
                if (!vm.ToString(pa, sa) || !vm.ToString(pb, sb)) return false;
                // An empty side costs no allocation, as the other string itself becomes the
                // result. Concat can give null, which the next line turns into a failure.
                VqScriptString* s = sa->length == 0 ? sb : sb->length == 0 ? sa : vm.heap.Concat(*sa, *sb);
                return s && Replace(2, VqValue::String(s));
            }
            double x, y;
            if (!Number(pa, x) || !Number(pb, y)) return false;
            return Replace(2, VqValue::Number(x + y));
        }
        // Both codes convert a before b and only afterwards swap the roles for Greater. Swapping
        // first would change the order in which script conversions run, which a script can
        // observe.
        case kActionLess2:
        case kActionGreater: {
            // a < b, or b < a for Greater; NaN gives undefined.
            VqValue pa, pb;
            if (!vm.ToPrimitiveHinted(a, pa, 3) || !vm.ToPrimitiveHinted(b, pb, 3)) return false;
            const VqValue& l = code == kActionLess2 ? pa : pb;
            const VqValue& r = code == kActionLess2 ? pb : pa;
            if (l.IsString() && r.IsString()) {
                // Strings are compared by bytes over the shorter length, and a tie goes to the
                // shorter one: "ab" against "abc" has n = 2, c = 0 and 2 < 3, so it is less. Two
                // equal strings give false.
                const int32_t n = l.string->length < r.string->length ? l.string->length : r.string->length;
                int c = std::memcmp(l.string->chars, r.string->chars, size_t(n));
                bool less = c < 0 || (c == 0 && l.string->length < r.string->length);
                return Replace(2, VqValue::Bool(less));
            }
            double x, y;
            if (!Number(l, x) || !Number(r, y)) return false;
            if (std::isnan(x) || std::isnan(y)) return Replace(2, VqValue());
            return Replace(2, VqValue::Bool(x < y));
        }
        // Comparing may convert operands and so can fail, which is why the answer comes back
        // through eq and the return value reports failure. The strict form below has no failure
        // path, since it returns its answer directly.
        case kActionEquals2: {
            bool eq;
            if (!vm.Equals(a, b, eq)) return false;
            return Replace(2, VqValue::Bool(eq));
        }
        case kActionStrictEquals:
            return Replace(2, VqValue::Bool(VqScriptVM::StrictEquals(a, b)));
        default:
            break;
    }
    // Left operand first here too. From this point nothing depends on the operand types, and a
    // failed conversion of either one leaves the stack as it was.
    double x, y;
    if (!Number(a, x) || !Number(b, y)) return false;
    double r = 0;
    switch (code) {
        case kActionAdd: r = x + y; break;
        case kActionSubtract: r = x - y; break;
        case kActionMultiply: r = x * y; break;
        case kActionDivide:
            // Movies below version 5 get a string instead of a number for a zero divisor, and
            // negative zero counts as zero too. From version 5 on the division follows IEEE rules:
            // 1 / 0 is Infinity and 0 / 0 is NaN.
            if (y == 0 && f.version < 5) {
                VqScriptString* e = vm.Atom("#ERROR#");
                return e && Replace(2, VqValue::String(e));
            }
            r = x / y;
            break;
        // The result takes the sign of the left operand, so -7 and 3 give -1. A zero divisor gives
        // NaN, in old movies as well.
        case kActionModulo: r = std::fmod(x, y); break;
        // This case and the three after it build their result with the interpreter's own Bool,
        // while the typed comparisons above use VqValue::Bool. Check what Bool returns before
        // replacing one with the other.
        case kActionEquals: return Replace(2, Bool(x == y));
        case kActionLess: return Replace(2, Bool(x < y));
        // NaN counts as false, the same as zero. There is no short circuit: both operands were
        // converted above, whatever the left one turned out to be.
        case kActionAnd: return Replace(2, Bool(x != 0 && !std::isnan(x) && y != 0 && !std::isnan(y)));
        case kActionOr: return Replace(2, Bool((x != 0 && !std::isnan(x)) || (y != 0 && !std::isnan(y))));
        case kActionBitAnd: r = double(VqToInt32(x) & VqToInt32(y)); break;
        case kActionBitOr: r = double(VqToInt32(x) | VqToInt32(y)); break;
        case kActionBitXor: r = double(VqToInt32(x) ^ VqToInt32(y)); break;
        // The shift is done on the unsigned value, because moving bits into the sign of a signed
        // integer is not portable. Only the low five bits of the count are used: a count of 33
        // shifts by 1, and 1 shifted by 31 comes out as -2147483648.
        case kActionBitLShift: r = double(int32_t(uint32_t(VqToInt32(x)) << (uint32_t(VqToInt32(y)) & 31))); break;
        // Keeps the sign, so -8 shifted by 1 gives -4.
        case kActionBitRShift: r = double(VqToInt32(x) >> (uint32_t(VqToInt32(y)) & 31)); break;
        // The unsigned value goes straight to double, so -1 shifted by 0 gives 4294967295. A cast
        // back to int32_t in between would return -1.
        case kActionBitURShift: r = double(uint32_t(VqToInt32(x)) >> (uint32_t(VqToInt32(y)) & 31)); break;
        default: break;
    }
    return Replace(2, VqValue::Number(r));
}

// The MB codes share their cases with the plain ones and differ only in forcing character
// counting. A code with no case here succeeds and leaves the stack alone.
bool VqInterpreter::Strings(uint8_t code) {
    // From version 6 on the plain actions count characters as the MB ones do; in older movies they
    // work on single bytes.
    const bool utf8 = f.version >= 6;
    switch (code) {
        case kActionStringEquals:
        case kActionStringLess:
        case kActionStringGreater:
        case kActionStringAdd: {
            VqScriptString *sb, *sa;
            // The top operand is converted first here, the reverse of Add2, and each goes straight
            // to a string without the primitive step. The order matters when a conversion runs
            // script.
            if (!vm.ToString(Peek(0), sb) || !vm.ToString(Peek(1), sa)) return false;
            if (code == kActionStringAdd) {
                VqScriptString* s = vm.heap.Concat(*sa, *sb);
                return s && Replace(2, VqValue::String(s));
            }
            const int32_t n = sa->length < sb->length ? sa->length : sb->length;
            const int c = std::memcmp(sa->chars, sb->chars, size_t(n));
            // Equal bytes over the shared length leave the decision to the lengths: "abc" against
            // "ab" has c = 0 and order = 1 - 0 = 1, so it is greater. Zero is reached only when
            // bytes and lengths both agree, which is what the equality case tests.
            const int order = c != 0 ? c : (sa->length > sb->length) - (sa->length < sb->length);
            const bool r = code == kActionStringEquals ? order == 0 : code == kActionStringLess ? order < 0 : order > 0;
            return Replace(2, Bool(r));
        }
        case kActionStringLength:
        case kActionMBStringLength: {
            VqScriptString* s;
            if (!vm.ToString(Peek(0), s)) return false;
            return Replace(1, VqValue::Number(VqCharCount(*s, utf8 || code == kActionMBStringLength)));
        }
        case kActionStringExtract:
        case kActionMBStringExtract: {
            double count, index;
            VqScriptString* s;
            // The count is on top, the index below it and the string at the bottom. All three are
            // converted while still on the stack.
            if (!Number(Peek(0), count) || !Number(Peek(1), index) || !vm.ToString(Peek(2), s)) return false;
            // The result is pushed above the operands, which then go.
            const int32_t before = vm.sp_;
            if (!Substring(s, index, count, utf8 || code == kActionMBStringExtract)) return false;
            // The slot at the old stack height is where Substring left its result. It has to be
            // copied out before the drop, which removes four values: the three operands and that
            // result.
            const VqValue result = vm.stack_[before];
            Drop(4);
            return Push(result);
        }
        case kActionCharToAscii:
        case kActionMBCharToAscii: {
            VqScriptString* s;
            if (!vm.ToString(Peek(0), s)) return false;
            return Replace(1, VqValue::Number(FirstCodePoint(s, utf8 || code == kActionMBCharToAscii)));
        }
        case kActionAsciiToChar:
        case kActionMBAsciiToChar: {
            double d;
            if (!Number(Peek(0), d)) return false;
            // The code wraps to the width in use instead of failing. With single bytes 321 becomes
            // 321 - 256 = 65 and gives "A"; with characters it stays 321. The mask also bounds the
            // buffer below, since a code up to 0xFFFF takes at most three bytes in UTF-8.
            const uint32_t c = uint32_t(VqToInt32(d)) & (utf8 || code == kActionMBAsciiToChar ? 0xFFFF : 0xFF);
            // Code 0 gives the empty string; a byte of an older movie's code
            // page is read as Latin-1.
            char text[4];
            const int32_t n = c == 0 ? 0 : VqEncodeUtf8(c, text);
            VqScriptString* s = vm.NewString(text, n);
            return s && Replace(1, VqValue::String(s));
        }
        default:
            return true;
    }
}

namespace {

// A frame of GotoFrame2 and Call: a number, or a label that may carry a
// clip path before a colon.
struct FrameRef {
    VqObject* clip;
    int32_t frame;  // 0-based, -1 when given by label
    const char* label;
    int32_t labelLength;
};

}  // namespace

// Carries out the actions that act on clips through the host. The current target is read once at
// the start, and operands are for the most part dropped only after the host call, so that strings
// passed to the host by pointer stay on the stack during it. Only the wait actions write next.
bool VqInterpreter::Timeline(const VqActionRecord& r, int32_t& next) {
    VqScriptHost* host = vm.host_;
    if (!host) return true;
    VqObject* target = f.target;
    switch (r.code) {
        // These plain commands pass -1 for the frame and null for the label, as neither applies to
        // them.
        case kActionNextFrame: host->Timeline(target, VqTimelineOp::NextFrame, -1, nullptr, 0); return true;
        case kActionPreviousFrame: host->Timeline(target, VqTimelineOp::PreviousFrame, -1, nullptr, 0); return true;
        case kActionPlay: host->Timeline(target, VqTimelineOp::Play, -1, nullptr, 0); return true;
        case kActionStop: host->Timeline(target, VqTimelineOp::Stop, -1, nullptr, 0); return true;
        case kActionToggleQuality: host->Timeline(target, VqTimelineOp::ToggleQuality, -1, nullptr, 0); return true;
        case kActionStopSounds: host->Timeline(target, VqTimelineOp::StopSounds, -1, nullptr, 0); return true;
        case kActionGotoFrame: host->Timeline(target, VqTimelineOp::GotoFrame, int32_t(r.a), nullptr, 0); return true;
        // The label text lies in the action block and is handed over with its length, so the call
        // allocates nothing.
        case kActionGotoLabel: {
            const char* label = f.block->Text(r.a);
            host->Timeline(target, VqTimelineOp::GotoLabel, -1, label, int32_t(f.block->TextLength(r.a)));
            return true;
        }
        case kActionGetURL:
            host->GetUrl(target, f.block->Text(r.a), int32_t(f.block->TextLength(r.a)), f.block->Text(r.b),
                         int32_t(f.block->TextLength(r.b)), 0);
            return true;
        case kActionWaitForFrame:
        case kActionWaitForFrame2: {
            int32_t frame = int32_t(r.a);
            if (r.code == kActionWaitForFrame2) {
                double d;
                if (!Number(Peek(0), d)) return false;
                Drop(1);
                // A frame number on the stack counts from 1 while the host counts from 0, so 5
                // becomes 4. NaN and the infinities mean the first frame, since casting them to an
                // integer is undefined.
                frame = std::isfinite(d) ? int32_t(d) - 1 : 0;
            }
            // The movie is whole before it plays: the first run of a wait
            // reports its frame not loaded, every later one loaded, so
            // that a preloader's loop ends on its second pass.
            const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(f.block)) * 1000003u + uint64_t(f.pc);
            bool seen = false;
            for (uint64_t k : vm.waitsRun_) seen |= k == key;
            if (!seen) {
                if (vm.waitsRun_.Count() < 4096) vm.waitsRun_.Add(key);
                next = r.target;
            } else if (!host->FrameLoaded(target, frame)) {
                next = r.target;
            }
            return true;
        }
        case kActionSetTarget:
        case kActionSetTarget2: {
            VqObject* clip = nullptr;
            if (r.code == kActionSetTarget) {
                const int32_t n = int32_t(f.block->TextLength(r.a));
                // An empty path returns to the frame's own timeline. Any other is resolved from
                // the current target and not from the timeline, so after a first change a relative
                // path starts at the clip that change chose.
                clip = n == 0 ? f.timeline : host->ResolveTarget(f.target, f.block->Text(r.a), n);
            } else {
                const VqValue v = Pop();
                // A clip object on the stack is used directly. Other values are turned into a path
                // string and resolved as in the fixed form.
                if (v.IsObject() && v.object->kind == VqObjectKind::Host) {
                    clip = v.object;
                } else {
                    VqScriptString* s;
                    if (!vm.ToString(v, s)) return false;
                    clip = s->length == 0 ? f.timeline : host->ResolveTarget(f.target, s->chars, s->length);
                }
            }
            // A path that names nothing leaves the actions without a target.
            f.target = clip;
            // Outside a function the variables follow the target, so the scope chain is replaced
            // by one new scope on the clip, or on the timeline when the path named nothing. Open
            // with blocks are forgotten along with it, since the scopes they saved belong to the
            // old chain. Inside a function only f.target changes and the locals stay reachable.
            if (!f.isFunction) {
                VqScope* s = vm.heap.New<VqScope>(clip ? clip : f.timeline, nullptr);
                if (!s) return false;
                f.scope = s;
                f.withCount = 0;
            }
            return true;
        }
        case kActionGotoFrame2:
        case kActionCall: {
            const VqValue v = Peek(0);
            VqObject* clip = target;
            int32_t frame = -1;
            const char* label = nullptr;
            int32_t labelLength = 0;
            VqScriptString* s = nullptr;
            // For "/menu:12" the colon is at index 5, the clip is resolved from "/menu", and the
            // label is left as "12" with length 8 - 6 = 2. Being all digits, that becomes frame 12
            // - 1 = 11.
            if (v.IsString()) {
                s = v.string;
                int32_t colon = -1;
                // Searches from the end, so the split is at the last colon and earlier ones stay
                // part of the clip path.
                for (int32_t i = s->length - 1; i >= 0 && colon < 0; --i)
                    if (s->chars[i] == ':') colon = i;
                label = s->chars;
                labelLength = s->length;
                if (colon >= 0) {
                    clip = host->ResolveTarget(target, s->chars, colon);
                    label += colon + 1;
                    labelLength -= colon + 1;
                }
                // A label of digits is a frame number.
                bool digits = labelLength > 0;
                // Kept as a double so that a long run of digits cannot overflow before the limit
                // below is applied.
                double n = 0;
                for (int32_t i = 0; i < labelLength && digits; ++i) {
                    digits = label[i] >= '0' && label[i] <= '9';
                    n = n * 10 + (label[i] - '0');
                }
                if (digits) {
                    frame = n > 65535 ? 65535 : int32_t(n) - 1;
                    label = nullptr;
                }
            } else {
                double d;
                if (!Number(v, d)) return false;
                frame = std::isfinite(d) ? int32_t(d) - 1 : 0;
            }
            // r.b is an offset added to numbered frames of GotoFrame2 only. A label still has
            // frame -1 here and must keep it, as that value tells the host to use the label.
            if (frame >= 0 && r.code == kActionGotoFrame2) frame += int32_t(r.b);
            if (r.code == kActionCall) {
                if (clip) host->CallFrame(clip, frame, label, labelLength);
            } else if (clip) {
                host->Timeline(clip, r.a ? VqTimelineOp::GotoAndPlay : VqTimelineOp::GotoAndStop, frame, label,
                               labelLength);
            }
            // Must come after the host call: label may point into the string held by this stack
            // slot. When the clip was not found the operand is still removed, so the stack stays
            // balanced.
            Drop(1);
            return true;
        }
        case kActionGetURL2: {
            // The window is on top and the address below it. r.a goes to the host as the last
            // argument, where the form with fixed texts passes 0.
            VqScriptString *window, *url;
            if (!vm.ToString(Peek(0), window) || !vm.ToString(Peek(1), url)) return false;
            host->GetUrl(target, url->chars, url->length, window->chars, window->length, int32_t(r.a));
            Drop(2);
            return true;
        }
        case kActionGetProperty: {
            double index;
            if (!Number(Peek(0), index)) return false;
            VqObject* clip = ClipOf(Peek(1));
            // Only indices 0 to 21 reach the host. NaN fails both comparisons and gives undefined
            // like an index out of range, and a fraction is cut, so 3.7 reads property 3.
            const VqValue v = clip && index >= 0 && index < 22 ? host->GetClipProperty(clip, int32_t(index)) : VqValue();
            return Replace(2, v);
        }
        case kActionSetProperty: {
            double index;
            if (!Number(Peek(1), index)) return false;
            VqObject* clip = ClipOf(Peek(2));
            // The value is on top, the index below it and the clip at the bottom. A missing clip
            // or an index out of range skips the write, yet the three operands are still dropped.
            if (clip && index >= 0 && index < 22) host->SetClipProperty(clip, int32_t(index), Peek(0));
            Drop(3);
            return true;
        }
        case kActionCloneSprite: {
            double depth;
            VqScriptString *name, *source;
            // The stack holds the depth on top, then the new name, then the source. If the source
            // names no clip, nothing is cloned and the three values are removed all the same.
            if (!Number(Peek(0), depth) || !vm.ToString(Peek(1), name) || !vm.ToString(Peek(2), source)) return false;
            VqObject* clip = ClipOf(Peek(2));
            if (clip) host->CloneSprite(clip, name->chars, name->length, VqToInt32(depth));
            Drop(3);
            return true;
        }
        case kActionRemoveSprite: {
            VqObject* clip = ClipOf(Peek(0));
            if (clip) host->RemoveSprite(clip);
            Drop(1);
            return true;
        }
        // The number of operands varies: clip, lock and constrain are there in any case, and four
        // bounds lie below them only when constrain is true. The count in used must match what was
        // pushed, or the actions that follow would read shifted operands.
        case kActionStartDrag: {
            VqObject* clip = ClipOf(Peek(0));
            double lock, constrain;
            if (!Number(Peek(1), lock) || !Number(Peek(2), constrain)) return false;
            double bounds[4];
            int32_t used = 3;
            if (constrain != 0 && !std::isnan(constrain)) {
                // The bounds are read back in the order they were pushed: i = 0 reads Peek(6), the
                // deepest, and i = 3 reads Peek(3).
                for (int32_t i = 0; i < 4; ++i)
                    if (!Number(Peek(3 + (3 - i)), bounds[i])) return false;
                used = 7;
            }
            if (clip) host->StartDrag(clip, lock != 0 && !std::isnan(lock), used == 7 ? bounds : nullptr);
            Drop(used);
            return true;
        }
        case kActionEndDrag:
            host->EndDrag();
            return true;
        default:
            return true;
    }
}

// Carries out the actions on variables, members, functions, classes and blocks. Names go through
// ToAtom before a lookup, and operands stay on the stack while getters or conversions may run
// script. Values found missing mostly give undefined and let the script continue, while false
// stops the action.
bool VqInterpreter::Objects(const VqActionRecord& r, int32_t& next) {
    (void)next;
    switch (r.code) {
        case kActionGetVariable: {
            VqScriptString* name;
            if (!ToAtom(Peek(0), name)) return false;
            VqValue v;
            if (!Variable(name, v)) return false;
            return Replace(1, v);
        }
        case kActionSetVariable: {
            VqScriptString* name;
            // The value is on top and the name below it. Both stay there while SetVariable runs
            // and go only once it has succeeded.
            if (!ToAtom(Peek(1), name)) return false;
            if (!SetVariable(name, Peek(0))) return false;
            Drop(2);
            return true;
        }
        case kActionDefineLocal:
        case kActionDefineLocal2: {
            // The declaring form has just a name on the stack; the other has a value above the
            // name. The flag is handed on to DefineLocal so that it can tell a bare declaration
            // from an assignment of undefined.
            const bool declare = r.code == kActionDefineLocal2;
            VqScriptString* name;
            if (!ToAtom(Peek(declare ? 0 : 1), name)) return false;
            if (!DefineLocal(name, declare ? VqValue() : Peek(0), declare)) return false;
            Drop(declare ? 1 : 2);
            return true;
        }
        case kActionGetMember: {
            VqScriptString* name;
            if (!ToAtom(Peek(0), name)) return false;
            VqValue v;
            if (!vm.GetMember(Peek(1), name, v)) return false;
            return Replace(2, v);
        }
        case kActionSetMember: {
            VqScriptString* name;
            if (!ToAtom(Peek(1), name)) return false;
            if (!vm.SetMember(Peek(2), name, Peek(0))) return false;
            Drop(3);
            return true;
        }
        case kActionDelete: {
            VqScriptString* name;
            if (!ToAtom(Peek(0), name)) return false;
            const bool done = vm.DeleteProperty(Peek(1).AsObject(), name);
            return Replace(2, VqValue::Bool(done));
        }
        case kActionDelete2: {
            VqScriptString* name;
            if (!ToAtom(Peek(0), name)) return false;
            bool done = false;
            // Goes from the innermost scope outward and stops at the first object that has the
            // name, whether or not the deletion there succeeds. The global object is tried last,
            // if nothing has been deleted by then.
            for (VqScope* s = f.scope; s && !done; s = s->next) {
                if (s->object && vm.FindProperty(s->object, name)) {
                    done = vm.DeleteProperty(s->object, name);
                    break;
                }
            }
            if (!done && vm.FindProperty(vm.global_, name)) done = vm.DeleteProperty(vm.global_, name);
            return Replace(1, VqValue::Bool(done));
        }
        case kActionEnumerate:
        case kActionEnumerate2: {
            VqValue objectValue = Peek(0);
            // The first form has the name of a variable on the stack and looks up its value; the
            // second has the object itself.
            if (r.code == kActionEnumerate) {
                VqScriptString* name;
                if (!ToAtom(Peek(0), name) || !Variable(name, objectValue)) return false;
            }
            VqObject* o = objectValue.AsObject();
            Drop(1);
            // The end marker first, then the names; the loop pops them.
            if (!Push(VqValue())) return false;
            if (!o) return true;
            VqTArray<VqScriptString*> names;
            if (!vm.EnumerableNames(o, names)) return false;
            // Pushed in reverse so that the loop meets the names in order: for a and b the stack
            // holds undefined, b, a, and a is popped first.
            for (int32_t i = names.Count() - 1; i >= 0; --i)
                if (!Push(VqValue::String(names[i]))) return false;
            return true;
        }
        case kActionInitArray: {
            const int32_t n = ArgCount(Peek(0));
            if (n < 0) return false;
            Drop(1);
            VqObject* a = vm.NewArray(0);
            if (!a) return false;
            // Stays rooted on the stack while its elements are set.
            VqValue* elements = ArgsInPlace(n);
            if (!elements) return false;
            for (int32_t i = 0; i < n; ++i) {
                VqScriptString* key = VqIndexAtom(vm, i);
                if (!key || !a->PutOwn(vm.heap, vm.Key(key), key, elements[i])) return false;
            }
            // The array was made with length 0, so the count is entered here, after the last
            // element has been stored.
            a->arrayLength = n;
            return Replace(n, VqValue::Object(a));
        }
        case kActionInitObject: {
            const int32_t n = ArgCount(Peek(0));
            if (n < 0) return false;
            Drop(1);
            VqObject* o = vm.NewObject(nullptr);
            if (!o) return false;
            // The count comes from the script and may exceed what was pushed. It is limited to the
            // values above this frame's base, so that the caller's values are never taken: a count
            // of 5 with six values available makes 3 pairs.
            const int32_t pairs = n < (vm.sp_ - f.stackBase) / 2 ? n : (vm.sp_ - f.stackBase) / 2;
            // Pair i has its value at Peek(2 * i) and its name one deeper, and the topmost pair is
            // stored first. Nothing is dropped inside the loop, or these offsets would shift.
            for (int32_t i = 0; i < pairs; ++i) {
                VqScriptString* name;
                if (!ToAtom(Peek(2 * i + 1), name)) return false;
                if (!vm.SetProperty(o, name, Peek(2 * i))) return false;
            }
            return Replace(2 * pairs, VqValue::Object(o));
        }
        case kActionNewObject:
        case kActionCallFunction: {
            VqScriptString* name;
            // The name is on top, the argument count below it, and the arguments below that. The
            // function is looked up before these two are dropped, after which the arguments are on
            // top as the call helpers expect.
            if (!ToAtom(Peek(0), name)) return false;
            const int32_t argc = ArgCount(Peek(1));
            if (argc < 0) return false;
            VqValue fnValue;
            if (!Variable(name, fnValue)) return false;
            Drop(2);
            VqObject* super = fnValue.AsObject();
            if (super && super->kind == VqObjectKind::Super && r.code == kActionCallFunction) {
                // super(...): the constructor one level up, on this.
                VqValue ctor;
                VqObject* level = super->constructorLink;
                if (level && !vm.GetProperty(level, vm.names.constructor2, ctor, VqValue::Object(super->superThis)))
                    return false;
                VqFunction* fn = AsFunction(ctor);
                if (!fn) return Replace(argc, VqValue());
                // Passing level->proto moves super one step up for the called constructor. With
                // the same level again, a constructor that itself calls super would find itself
                // and never finish.
                return CallAndReplace(fn, VqValue::Object(super->superThis), argc, level ? level->proto : nullptr);
            }
            VqFunction* fn = AsFunction(fnValue);
            if (!fn) {
                if (r.code == kActionNewObject) {
                    char text[48];
                    // A long class name is cut to fit the buffer, which affects only the note.
                    std::snprintf(text, sizeof text, "new %s", name->chars);
                    vm.NoteUnsupported(text);
                    // new of what is no function still makes an object.
                    VqObject* o = vm.NewObject(nullptr);
                    return o && Replace(argc, VqValue::Object(o));
                }
                // Calling something that is no function is noted and gives undefined. The
                // arguments are still removed, so the script goes on with a balanced stack.
                NoteMissing(VqValue(), name);
                return Replace(argc, VqValue());
            }
            if (r.code == kActionNewObject) return ConstructAndReplace(fn, argc);
            return CallAndReplace(fn, VqValue(), argc, nullptr);
        }
        case kActionCallMethod:
        case kActionNewMethod: {
            const VqValue nameValue = Peek(0);
            const VqValue object = Peek(1);
            const int32_t argc = ArgCount(Peek(2));
            if (argc < 0) return false;
            VqScriptString* name = nullptr;
            // An undefined or empty name means that the object itself is to be called. Both end up
            // as a null name, which the branches below test.
            if (!nameValue.IsUndefined() && !ToAtom(nameValue, name)) return false;
            if (name && name->length == 0) name = nullptr;
            VqValue fnValue;
            VqValue thisValue = object;
            VqObject* superLevel = nullptr;
            VqObject* o = object.AsObject();
            if (o && o->kind == VqObjectKind::Super) {
                // super.m() and super(): the method or constructor one level
                // up, run on this, its own super one level further up.
                VqObject* level = o->constructorLink;
                VqObject* above = level ? level->proto : nullptr;
                thisValue = VqValue::Object(o->superThis);
                superLevel = above;
                // The two lookups start at different places: a method is searched from the
                // prototype of the level, while the constructor is read from the level itself.
                // Both use the real this as receiver, so a getter sees the instance and not the
                // super object.
                if (name) {
                    if (!vm.GetProperty(above, name, fnValue, thisValue)) return false;
                } else if (level) {
                    VqScriptString* ctor = vm.names.constructor2;
                    if (!vm.GetProperty(level, ctor, fnValue, thisValue)) return false;
                }
            } else if (name) {
                if (!vm.GetMember(object, name, fnValue)) return false;
                // Gives the called method the receiver's prototype as the level from which its own
                // super starts.
                if (o && o->proto) superLevel = o->proto;
            } else {
                // The object is taken as the function and called without a this.
                fnValue = object;
                thisValue = VqValue();
            }
            Drop(3);
            VqFunction* fn = AsFunction(fnValue);
            if (!fn) {
                if (name) NoteMissing(object, name);
                if (r.code == kActionNewMethod) {
                    VqObject* made = vm.NewObject(nullptr);
                    return made && Replace(argc, VqValue::Object(made));
                }
                return Replace(argc, VqValue());
            }
            if (r.code == kActionNewMethod) return ConstructAndReplace(fn, argc);
            return CallAndReplace(fn, thisValue, argc, superLevel);
        }
        case kActionReturn: {
            const VqValue v = Peek(0);
            // f.pc is read after BeginReturn, so a position that call has set is where the run
            // continues. The value stays on the stack until BeginReturn is done with it.
            if (!BeginReturn(v)) next = f.pc;
            Drop(1);
            return true;
        }
        case kActionDefineFunction:
        case kActionDefineFunction2:
            // Continues at the target and not at the next action, so that defining a function does
            // not run its body in line.
            next = r.target;
            return DefineFunction(r);
        case kActionInstanceOf: {
            // The constructor is on top here and the object below it; the cast that follows has
            // them the other way round. An operand that is no object gives false.
            VqObject* ctor = Peek(0).AsObject();
            VqObject* o = Peek(1).AsObject();
            const bool is = o && ctor && vm.InstanceOf(o, ctor);
            return Replace(2, VqValue::Bool(is));
        }
        case kActionCastOp: {
            VqObject* o = Peek(0).AsObject();
            VqObject* ctor = Peek(1).AsObject();
            const bool is = o && ctor && vm.InstanceOf(o, ctor);
            // A failed cast gives null and not undefined, and a successful one gives the very same
            // object.
            return Replace(2, is ? VqValue::Object(o) : VqValue::Null());
        }
        case kActionImplementsOp: {
            VqObject* ctor = Peek(0).AsObject();
            const int32_t n = ArgCount(Peek(1));
            if (n < 0) return false;
            Drop(2);
            VqValue protoValue;
            // Without a constructor, or when its prototype is no object, nothing is recorded, but
            // the interfaces are still dropped at the end.
            if (ctor && !vm.GetProperty(ctor, vm.names.prototype, protoValue, VqValue::Object(ctor))) return false;
            VqObject* proto = protoValue.AsObject();
            VqValue* interfaces = ArgsInPlace(n);
            if (!interfaces) return false;
            if (proto) {
                VqObject* list = vm.NewArray(0);
                if (!list) return false;
                for (int32_t i = 0; i < n; ++i) {
                    VqScriptString* key = VqIndexAtom(vm, i);
                    if (!key || !list->PutOwn(vm.heap, vm.Key(key), key, interfaces[i])) return false;
                }
                // Stored on the prototype, hidden from enumeration and protected against deletion
                // by script.
                if (!vm.DefineValue(proto, "__interfaces__", VqValue::Object(list),
                                    kPropDontEnum | kPropDontDelete))
                    return false;
            }
            Drop(n);
            return true;
        }
        case kActionExtends: {
            VqObject* superclass = Peek(0).AsObject();
            VqObject* subclass = Peek(1).AsObject();
            if (superclass && subclass) {
                VqValue superProto;
                if (!vm.GetProperty(superclass, vm.names.prototype, superProto, Peek(0))) return false;
                // The subclass gets a new prototype object that inherits from the superclass's
                // one. Members put on its former prototype are not carried over, so a script has
                // to extend before it adds methods.
                VqObject* proto = vm.NewObject(superProto.AsObject());
                if (!proto) return false;
                // When the superclass has no prototype object, NewObject was given null. Clearing
                // the link makes the chain end here, whatever default NewObject may have chosen.
                if (!superProto.IsObject()) proto->proto = nullptr;
                // The link to the superclass is what a later super call reads to find the
                // constructor one level up.
                if (!vm.DefineValue(proto, "__constructor__", VqValue::Object(superclass)) ||
                    !vm.DefineValue(subclass, "prototype", VqValue::Object(proto), 0))
                    return false;
            }
            Drop(2);
            return true;
        }
        case kActionTargetPath: {
            VqObject* o = Peek(0).AsObject();
            char path[1024];
            int32_t n = 0;
            // Only clips known to the host have a path. Other values, or a path the host cannot
            // supply, give undefined.
            if (o && o->kind == VqObjectKind::Host && vm.host_ && vm.host_->TargetPath(o, true, path, sizeof path, n)) {
                VqScriptString* s = vm.NewString(path, n);
                return s && Replace(1, VqValue::String(s));
            }
            return Replace(1, VqValue());
        }
        case kActionWith: {
            VqObject* o = vm.ToObject(Peek(0));
            Drop(1);
            if (!o || f.withCount >= Frame::kMaxWith) {
                next = r.target;  // nothing to look in: the body is skipped
                return true;
            }
            VqScope* s = vm.heap.New<VqScope>(o, f.scope);
            if (!s) return false;
            // Records the range of the body and the scope to return to. This has to happen before
            // f.scope is overwritten on the next line, or the outer chain would be lost.
            f.withs[f.withCount++] = Frame::With{f.pc + 1, r.target, f.scope};
            f.scope = s;
            return true;
        }
        case kActionTry: {
            // The table of open try blocks has a fixed size. When it is full the block is skipped
            // by going on at the target, not run without protection.
            if (f.tryCount >= Frame::kMaxTry) {
                next = r.target;
                return true;
            }
            // Only enters the block in the table. next is left alone, so the body follows as
            // ordinary actions.
            f.tries[f.tryCount++] = Frame::Try{int32_t(r.a), Frame::TryPhase::Try, false, false, VqValue()};
            return true;
        }
        case kActionThrow:
            // The value is handed to the vm before it leaves the stack. Returning false then takes
            // the same way out as a failed conversion.
            vm.Throw(Peek(0));
            Drop(1);
            return false;
        default:
            return true;
    }
}

// Runs one action. The caller sets next to the following action beforehand, as only jumps, skips
// and the end write it. False means the action did not complete, through a failure or a throw.
bool VqInterpreter::Step(const VqActionRecord& r, int32_t& next) {
    switch (r.code) {
        case kActionEnd:
            // Not a position but a marker that tells the run loop to leave the block.
            next = kActionLeave;
            return true;
        case kActionPush: {
            // r.a is the first entry and r.b the number of entries in the block's shared value
            // table. They are pushed in order, so the last one ends on top.
            const VqPushValue* values = f.block->values.Data() + r.a;
            for (uint32_t i = 0; i < r.b; ++i) {
                const VqPushValue& p = values[i];
                // Starts as undefined and stays so for a register or constant index out of range.
                // Pushing it anyway keeps the stack depth that the following actions count on.
                VqValue v;
                switch (p.type) {
                    case kPushString: {
                        VqScriptString* s = BlockAtom(p.index);
                        if (!s) return false;
                        v = VqValue::String(s);
                        break;
                    }
                    case kPushFloat:
                    case kPushDouble:
                    case kPushInteger: v = VqValue::Number(p.number); break;
                    case kPushNull: v = VqValue::Null(); break;
                    case kPushBoolean: v = VqValue::Bool(p.number != 0); break;
                    case kPushRegister:
                        if (int32_t(p.index) < f.registerCount) v = f.registers[p.index];
                        break;
                    case kPushConstant8:
                    case kPushConstant16:
                        if (f.pool && int32_t(p.index) < f.pool->count) v = VqValue::String(f.pool->atoms[p.index]);
                        break;
                    default: break;
                }
                if (!Push(v)) return false;
            }
            return true;
        }
        case kActionPop: Drop(1); return true;
        case kActionPushDuplicate: return Push(Peek(0));
        case kActionStackSwap: {
            // Both values are copied before the drop. The former top is pushed first and so ends
            // up below.
            const VqValue a = Peek(0), b = Peek(1);
            Drop(2);
            return Push(a) && Push(b);
        }
        case kActionStoreRegister:
            // The value stays on the stack, so an assignment can go on using it. A register number
            // beyond the frame's count is ignored.
            if (int32_t(r.a) < f.registerCount) f.registers[r.a] = Peek(0);
            return true;
        case kActionConstantPool: {
            VqConstantPool* pool = vm.heap.New<VqConstantPool>();
            if (!pool) return false;
            f.pool = pool;  // rooted by the frame from here
            // At least one slot is requested even for an empty pool, since an allocation of zero
            // bytes may return null and would then be taken for a failure.
            pool->atoms = static_cast<VqScriptString**>(VqMalloc(sizeof(VqScriptString*) * (r.b ? r.b : 1)));
            if (!pool->atoms || !vm.heap.Charge(sizeof(VqScriptString*) * r.b)) return false;
            for (uint32_t i = 0; i < r.b; ++i) {
                VqScriptString* a = BlockAtom(r.a + i);
                if (!a) return false;
                // The count rises only after its slot has been filled. BlockAtom may allocate, and
                // a collection during the loop must not find slots that were never set.
                pool->atoms[pool->count++] = a;
            }
            return true;
        }
        case kActionJump: next = r.target; return true;
        case kActionIf: {
            const bool taken = vm.ToBoolean(Peek(0));
            Drop(1);
            if (taken) next = r.target;
            return true;
        }
        case kActionNot: {
            const bool b = vm.ToBoolean(Peek(0));
            return Replace(1, Bool(!b));
        }
        case kActionToInteger:
        case kActionToNumber:
        case kActionIncrement:
        case kActionDecrement: {
            double d;
            // Four actions share this conversion, and ToNumber uses its result unchanged.
            // ToInteger drops the fraction and wraps, so 3.9 gives 3 and 4294967297 gives 1.
            if (!Number(Peek(0), d)) return false;
            // int() wraps to 32 bits, as the reference's does.
            if (r.code == kActionToInteger) d = double(VqToInt32(d));
            if (r.code == kActionIncrement) d += 1;
            if (r.code == kActionDecrement) d -= 1;
            return Replace(1, VqValue::Number(d));
        }
        case kActionToString: {
            VqScriptString* s;
            if (!vm.ToString(Peek(0), s)) return false;
            return Replace(1, VqValue::String(s));
        }
        case kActionTypeOf: return Replace(1, VqValue::String(vm.TypeOf(Peek(0))));
        case kActionTrace: {
            const VqValue v = Peek(0);
            // Undefined is traced by its fixed name without going through ToString, so the output
            // does not depend on how that converts it.
            VqScriptString* s = vm.names.undefined;
            if (!v.IsUndefined() && !vm.ToString(v, s)) return false;
            if (vm.host_) vm.host_->Trace(s->chars, s->length);
            Drop(1);
            return true;
        }
        case kActionGetTime: return PushNumber(vm.host_ ? vm.host_->MovieTime() : 0);
        case kActionRandomNumber: {
            double max;
            if (!Number(Peek(0), max)) return false;
            // A xorshift step on the vm's 64-bit state, which must not start at zero, since zero
            // stays zero for good. The state advances even when the limit turns out to be
            // unusable.
            vm.random_ ^= vm.random_ << 13;
            vm.random_ ^= vm.random_ >> 7;
            vm.random_ ^= vm.random_ << 17;
            const int32_t m = VqToInt32(max);
            // The result runs from 0 to one below the limit: 5 gives 0 to 4. A limit of zero or
            // less gives 0, which also avoids a modulo by zero.
            const double v = m > 0 ? double(vm.random_ % uint64_t(m)) : 0;
            return Replace(1, VqValue::Number(v));
        }
        case kActionFSCommand2: {
            const int32_t argc = ArgCount(Peek(0));
            if (argc < 0) return false;
            VqScriptString* command;
            if (!vm.ToString(Peek(1), command)) return false;
            VqScriptString* arg = vm.names.empty;
            // The count includes the command itself, so an argument exists only from 2 on. Just
            // the first argument reaches the host; further ones are dropped unused.
            if (argc > 1 && !vm.ToString(Peek(2), arg)) return false;
            char url[256];
            const int32_t n = std::snprintf(url, sizeof url, "FSCommand:%s", command->chars);
            // snprintf returns the length the full text would have had, so a long command needs
            // the limit of 255 here. Otherwise the host would be told to read past the buffer.
            if (vm.host_) vm.host_->GetUrl(f.target, url, n < int32_t(sizeof url) ? n : int32_t(sizeof url) - 1,
                                           arg->chars, arg->length, 0);
            Drop(1 + argc);
            return true;
        }
        case kActionAdd:
        case kActionSubtract:
        case kActionMultiply:
        case kActionDivide:
        case kActionModulo:
        case kActionEquals:
        case kActionLess:
        case kActionAnd:
        case kActionOr:
        case kActionAdd2:
        case kActionLess2:
        case kActionGreater:
        case kActionEquals2:
        case kActionStrictEquals:
        case kActionBitAnd:
        case kActionBitOr:
        case kActionBitXor:
        case kActionBitLShift:
        case kActionBitRShift:
        case kActionBitURShift:
            // A new operator needs an entry in this list and a case in Arithmetic. Listed here
            // alone, it would go through the numeric path and replace its operands with 0.
            return Arithmetic(r.code);
        case kActionStringEquals:
        case kActionStringLess:
        case kActionStringGreater:
        case kActionStringAdd:
        case kActionStringLength:
        case kActionMBStringLength:
        case kActionStringExtract:
        case kActionMBStringExtract:
        case kActionCharToAscii:
        case kActionMBCharToAscii:
        case kActionAsciiToChar:
        case kActionMBAsciiToChar:
            // A code listed here without a case in Strings would succeed silently and leave its
            // operands on the stack.
            return Strings(r.code);
        case kActionNextFrame:
        case kActionPreviousFrame:
        case kActionPlay:
        case kActionStop:
        case kActionToggleQuality:
        case kActionStopSounds:
        case kActionGotoFrame:
        case kActionGotoLabel:
        case kActionGetURL:
        case kActionWaitForFrame:
        case kActionWaitForFrame2:
        case kActionSetTarget:
        case kActionSetTarget2:
        case kActionGotoFrame2:
        case kActionCall:
        case kActionGetURL2:
        case kActionGetProperty:
        case kActionSetProperty:
        case kActionCloneSprite:
        case kActionRemoveSprite:
        case kActionStartDrag:
        case kActionEndDrag:
            return Timeline(r, next);
        case kActionGetVariable:
        case kActionSetVariable:
        case kActionDefineLocal:
        case kActionDefineLocal2:
        case kActionGetMember:
        case kActionSetMember:
        case kActionDelete:
        case kActionDelete2:
        case kActionEnumerate:
        case kActionEnumerate2:
        case kActionInitArray:
        case kActionInitObject:
        case kActionNewObject:
        case kActionCallFunction:
        case kActionCallMethod:
        case kActionNewMethod:
        case kActionReturn:
        case kActionDefineFunction:
        case kActionDefineFunction2:
        case kActionInstanceOf:
        case kActionCastOp:
        case kActionImplementsOp:
        case kActionExtends:
        case kActionTargetPath:
        case kActionWith:
        case kActionTry:
        case kActionThrow:
            return Objects(r, next);
        // An action with no case is noted and passed over with the stack untouched, so the rest of
        // the block still runs.
        default: {
            const char* name = VqActionName(r.code);
            char text[32];
            std::snprintf(text, sizeof text, "action %s", name ? name : "");
            // A code without a name is reported by its value in hex, replacing the text written
            // just before.
            if (!name) std::snprintf(text, sizeof text, "action 0x%02X", r.code);
            vm.NoteUnsupported(text);
            return true;
        }
    }
}
