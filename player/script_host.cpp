/*
 * Binds a script machine to the player's movie clips: it makes the clips' script objects and
 * answers what scripts ask about paths, properties and the timeline. Start must succeed before
 * blocks can run; without a machine Run does nothing and ObjectFor gives null. A clip and its
 * object point at each other, so ForgetClip and Stop have to cut that link. Requests arrive with a
 * script object, ClipOf turns it into a clip, and the answer comes from the clip, its placement in
 * the parent's display list or the player. Clip, property and path names are matched by
 * NameEquals.
 */
#include "player/script_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <new>

#include "player/action_vm.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/actions.h"
#include "swf/movie.h"

namespace {

// The built-in clip properties, in the order GetProperty numbers them.
constexpr const char* kPropertyNames[22] = {
    "_x",        "_y",           "_xscale", "_yscale",       "_currentframe", "_totalframes",
    "_alpha",    "_visible",     "_width",  "_height",       "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget", "_url",      "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse", "_ymouse",
};

constexpr double kPi = 3.14159265358979323846;

// Searches the parent's display list for the entry that shows this clip. A clip without a parent,
// such as the root, has no entry and gives null, so callers must handle that. The entry still
// belongs to the list.
VqDListObject* PlacementOf(VqMovieClip* clip) {
    if (!clip || !clip->parent) return nullptr;
    for (VqDListObject* o : clip->parent->displayList.Objects())
        if (o->clip == clip) return o;
    return nullptr;
}

}  // namespace

VqPlayerScripts::~VqPlayerScripts() { Stop(); }

// Any old machine goes first, since clips may still hold objects made by it. Every failure ends in
// Stop, which leaves vm_ null and the other methods idle.
bool VqPlayerScripts::Start(uint8_t swfVersion, uint16_t maxRecursion, uint16_t timeoutSeconds) {
    Stop();
    // The settings are read here, so a later Configure does not reach this machine.
    vm_ = new (std::nothrow) VqScriptVM(this, swfVersion, settings_, clock ? clock : &VqSystemClock());
    if (!vm_ || !vm_->Init()) {
        Stop();
        return false;
    }
    vm_->SetScriptLimits(maxRecursion, timeoutSeconds);
    if (reportUnsupported) {
        vm_->SetFirstUnsupportedSink(
            [](void*, const char* name) { std::fprintf(stderr, "pellix: the movie uses %s, which the player lacks\n", name); },
            nullptr);
    }
    // Every clip object is made with this prototype. It is rooted at once because the machine owns
    // it and only this class's plain pointer refers to it.
    clipProto_ = vm_->NewObject(nullptr);
    if (!clipProto_ || !vm_->AddRoot(clipProto_)) {
        Stop();
        return false;
    }
    // MovieTime counts from this tick.
    startTick_ = player_.TickCount();
    return true;
}

// May be called repeatedly and without a machine; Start and the destructor rely on that. The
// clips' pointers are cleared while the machine still exists to list its host objects.
void VqPlayerScripts::Stop() {
    // Clips that outlive the machine forget their objects.
    if (vm_) vm_->ReleaseHostObjects([](void* thing) { static_cast<VqMovieClip*>(thing)->scriptObject = nullptr; });
    delete vm_;
    vm_ = nullptr;
    clipProto_ = nullptr;
}

// The first request makes the object and stores it in the clip, so later requests give the same
// one. If making or rooting it fails, the clip keeps a null pointer and the next request tries
// again.
VqObject* VqPlayerScripts::ObjectFor(VqMovieClip* clip) {
    if (!vm_ || !clip) return nullptr;
    if (clip->scriptObject) return clip->scriptObject;
    VqObject* o = vm_->NewHostObject(clip, clipProto_);
    if (!o || !vm_->AddRoot(o)) return nullptr;
    clip->scriptObject = o;
    // The player's version is a variable of the root timeline.
    if (clip == player_.rootClip) {
        // Copied once from the global object when the root's object is made; a missing or
        // undefined value is skipped.
        VqValue version;
        VqScriptString* name = vm_->Atom("$version");
        if (name && vm_->GetMember(VqValue::Object(vm_->Global()), name, version) && !version.IsUndefined())
            vm_->SetProperty(o, name, version);
    }
    return o;
}

// Scripts may still hold the object after its clip is gone. Clearing host makes ClipOf give null
// for it, and dropping the root lets the machine reclaim it once nothing else refers to it.
void VqPlayerScripts::ForgetClip(VqMovieClip* clip) {
    VqObject* o = clip->scriptObject;
    clip->scriptObject = nullptr;
    if (!o || !vm_) return;
    o->host = nullptr;
    vm_->RemoveRoot(o);
}

void VqPlayerScripts::Run(VqActionBlock* block, VqMovieClip* clip) {
    if (!vm_) return;
    // A clip whose object cannot be made has its block skipped.
    VqObject* target = ObjectFor(clip);
    if (target) vm_->RunBlock(block, target);
}

// Gives null for a null object, for one that is not a host object, and for a host object whose
// clip was forgotten.
VqMovieClip* VqPlayerScripts::ClipOf(VqObject* object) const {
    return object && object->kind == VqObjectKind::Host ? static_cast<VqMovieClip*>(object->host) : nullptr;
}

// From version 7 on names match byte for byte. Below that, or without a machine, the letters A to
// Z are folded, so "Ball" equals "bALL"; other bytes must be identical. The lengths are compared
// first, which keeps both loops inside the shorter text.
bool VqPlayerScripts::NameEquals(const char* a, int32_t an, const char* b, int32_t bn) const {
    if (an != bn) return false;
    if (vm_ && vm_->Version() >= 7) return std::memcmp(a, b, size_t(an)) == 0;
    for (int32_t i = 0; i < an; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

VqMovieClip* VqPlayerScripts::Child(VqMovieClip* clip, const char* name, int32_t length) const {
    // The lowest depth wins when several children share a name.
    for (const VqDListObject* object : clip->displayList.Objects()) {
        const VqMovieClip* c = object->clip;
        // Unnamed clips are passed over, so they cannot be reached by name.
        if (c && !c->name.Empty() && NameEquals(c->name.text, c->name.length, name, length))
            return object->clip;
    }
    return nullptr;
}

// A segment of a path: "..", ".", "_root", "_parent", "_levelN", "this",
// or a child's instance name.
VqMovieClip* VqPlayerScripts::Walk(VqMovieClip* from, const char* path, int32_t length) {
    VqMovieClip* at = from ? from : player_.rootClip;
    bool slash = false;
    // One slash anywhere makes the whole path a slash path: "a/b.c" looks for "a" and then for a
    // child named "b.c".
    for (int32_t i = 0; i < length; ++i) slash |= path[i] == '/';
    const char separator = slash ? '/' : '.';
    int32_t i = 0;
    if (slash && length > 0 && path[0] == '/') {
        // A leading slash starts at the root whatever clip was given. For "/a/b" the segments then
        // begin at 1 and 3.
        at = player_.rootClip;
        i = 1;
    }
    // A missing child or parent makes at null, which ends the walk with null instead of a partly
    // resolved clip.
    while (at && i < length) {
        int32_t end = i;
        while (end < length && path[end] != separator) ++end;
        const char* s = path + i;
        const int32_t n = end - i;
        if (slash && n == 2 && s[0] == '.' && s[1] == '.') {
            at = at->parent;
        } else if (n == 0 || (slash && n == 1 && s[0] == '.')) {
            // "a//b" and "./" stay where they are
        } else if (NameEquals(s, n, "_root", 5) || (n >= 6 && NameEquals(s, 6, "_level", 6))) {
            at = player_.rootClip;
        } else if (NameEquals(s, n, "_parent", 7)) {
            at = at->parent;
        } else if (NameEquals(s, n, "this", 4)) {
            // the clip itself
        } else {
            at = Child(at, s, n);
        }
        // Steps over the separator. After the last segment this passes length and ends the loop,
        // so "a/" gives the same clip as "a".
        i = end + 1;
    }
    return at;
}

VqObject* VqPlayerScripts::ResolveTarget(VqObject* from, const char* path, int32_t length) {
    VqMovieClip* start = ClipOf(from);
    // Without this check Walk would take the null start for the root, and a script of a removed
    // clip would act on the whole movie. A null from, or an object of another kind, does start at
    // the root.
    if (from && !start && from->kind == VqObjectKind::Host) return nullptr;  // a clip that is gone
    return ObjectFor(Walk(start, path, length));
}

// The result is the position in kPropertyNames, which the switches in GetClipProperty and
// SetClipProperty use as their case number; the table's order must not change. A name that is not
// a property gives -1.
int32_t VqPlayerScripts::PropertyIndex(const VqScriptString* name) const {
    if (name->length < 2 || name->chars[0] != '_') return -1;
    for (int32_t i = 0; i < 22; ++i) {
        const int32_t n = int32_t(std::strlen(kPropertyNames[i]));
        if (NameEquals(name->chars, name->length, kPropertyNames[i], n)) return i;
    }
    return -1;
}

// Answers one of two questions: with afterOwn set it looks only for a child clip, without it only
// for built-in names that start with an underscore. False means the name is not answered here, and
// out is left alone.
bool VqPlayerScripts::GetHostMember(VqObject& object, VqScriptString* name, bool afterOwn, VqValue& out) {
    VqMovieClip* clip = ClipOf(&object);
    if (!clip) return false;
    if (afterOwn) {
        VqMovieClip* child = Child(clip, name->chars, name->length);
        if (!child) return false;
        out = VqValue::Object(ObjectFor(child));
        return true;
    }
    if (name->length < 2 || name->chars[0] != '_') return false;
    if (NameEquals(name->chars, name->length, "_root", 5)) {
        out = VqValue::Object(ObjectFor(player_.rootClip));
        return true;
    }
    if (NameEquals(name->chars, name->length, "_parent", 7)) {
        out = VqValue::Object(ObjectFor(clip->parent));
        return true;
    }
    if (name->length > 6 && NameEquals(name->chars, 6, "_level", 6)) {
        bool digits = true;
        // A name such as "_levels" is not a level and is left unanswered, while "_level12" is
        // answered with an empty value.
        for (int32_t i = 6; i < name->length; ++i) digits &= name->chars[i] >= '0' && name->chars[i] <= '9';
        if (!digits) return false;
        // Only level 0 exists until movies load into levels.
        out = name->length == 7 && name->chars[6] == '0' ? VqValue::Object(ObjectFor(player_.rootClip)) : VqValue();
        return true;
    }
    const int32_t index = PropertyIndex(name);
    if (index < 0) return false;
    out = GetClipProperty(&object, index);
    return true;
}

// True means the name is a clip property, not that the value was stored: SetClipProperty may still
// drop it, as it does for "_target".
bool VqPlayerScripts::SetHostMember(VqObject& object, VqScriptString* name, const VqValue& value) {
    const int32_t index = PropertyIndex(name);
    if (index < 0 || !ClipOf(&object)) return false;
    SetClipProperty(&object, index, value);
    return true;
}

VqValue VqPlayerScripts::GetClipProperty(VqObject* object, int32_t index) {
    VqMovieClip* clip = ClipOf(object);
    if (!clip || !vm_) return VqValue();
    const VqDListObject* placed = PlacementOf(clip);
    // A clip without a placement reads as if it had the default matrix.
    const VqMatrix m = placed ? placed->matrix : VqMatrix();
    switch (index) {
        // The matrix holds twentieths of a pixel. Rounding comes before the division, so 205.3
        // reads as 10.25.
        case 0: return VqValue::Number(std::round(m.translateX) / 20.0);
        case 1: return VqValue::Number(std::round(m.translateY) / 20.0);
        // The scale is the length of the matrix's x axis, so rotation does not alter it: scaleX
        // 0.6 with rotateSkew0 0.8 gives 100.
        case 2: return VqValue::Number(std::sqrt(m.scaleX * m.scaleX + m.rotateSkew0 * m.rotateSkew0) * 100.0);
        case 3: return VqValue::Number(std::sqrt(m.scaleY * m.scaleY + m.rotateSkew1 * m.rotateSkew1) * 100.0);
        case 4: {
            const int32_t applied = clip->AppliedFrame();
            // Applied frames count from 0 and scripts count from 1; a clip with no frame applied
            // yet reads as 1.
            return VqValue::Number(applied < 0 ? 1 : applied + 1);
        }
        case 5:
        case 12: return VqValue::Number(clip->FrameCount());
        // A multiplier of 256 is full alpha, so 128 reads as 50.
        case 6: return VqValue::Number(placed ? placed->cxform.multAlpha * 100.0 / 256.0 : 100);
        case 7: return vm_->Version() >= 5 ? VqValue::Bool(true) : VqValue::Number(1);
        // atan2 keeps the angle within -180 to 180, so a rotation set to 270 reads back as -90.
        case 10: return VqValue::Number(std::atan2(double(m.rotateSkew0), double(m.scaleX)) * 180.0 / kPi);
        case 11:
        case 13: {
            char text[1024];
            int32_t n = 0;
            if (index == 11) {
                if (!TargetPath(object, false, text, sizeof text, n)) n = 0;
            } else {
                n = clip == player_.rootClip ? 0 : clip->name.length;
                // A longer name is cut to 1023 bytes to fit the buffer.
                if (n >= int32_t(sizeof text)) n = int32_t(sizeof text) - 1;
                if (n) std::memcpy(text, clip->name.text, size_t(n));
            }
            VqScriptString* s = vm_->NewString(text, n);
            return s ? VqValue::String(s) : VqValue();
        }
        case 16: return VqValue::Number(player_.highQuality ? 1 : 0);
        case 17: return vm_->Version() >= 5 ? VqValue::Bool(true) : VqValue::Number(1);
        case 18: return VqValue::Number(5);
        case 19: return vm_->StringValue(player_.highQuality ? "HIGH" : "LOW");
        case 14:
        case 15: return vm_->StringValue("");
        case 8:
        case 9:
        case 20:
        case 21:
        default: return VqValue::Number(0);
    }
}

// The index must be 0 to 21, as it also picks the name for the unsupported note. PlacementOf gives
// null for a missing clip too, so one later test covers both cases.
void VqPlayerScripts::SetClipProperty(VqObject* object, int32_t index, const VqValue& value) {
    VqMovieClip* clip = ClipOf(object);
    VqDListObject* placed = PlacementOf(clip);
    double d = 0;
    if (!vm_ || !vm_->ToNumber(value, d)) return;
    // Quality belongs to the player, so it is handled before the test for a placement.
    if (index == 16 || index == 19) {
        if (index == 16) player_.highQuality = d != 0;
        return;
    }
    // A clip without a placement is left alone silently, while NaN and infinity are noted and
    // dropped before they reach the matrix.
    if (!placed || !std::isfinite(d)) {
        if (!placed) return;
        char text[48];
        std::snprintf(text, sizeof text, "MovieClip.%s=", kPropertyNames[index]);
        vm_->NoteUnsupported(text);
        return;
    }
    VqMatrix& m = placed->matrix;
    switch (index) {
        case 0: m.translateX = float(d * 20.0); break;
        case 1: m.translateY = float(d * 20.0); break;
        case 2:
        case 3:
        case 10: {
            // Scale and rotation are kept apart: each is recomposed from
            // the other two as the matrix holds them now.
            double sx = std::sqrt(m.scaleX * m.scaleX + m.rotateSkew0 * m.rotateSkew0);
            double sy = std::sqrt(m.scaleY * m.scaleY + m.rotateSkew1 * m.rotateSkew1);
            // All three values must be read before the matrix is written below, since each
            // assignment changes what they derive from.
            double rot = std::atan2(double(m.rotateSkew0), double(m.scaleX));
            if (index == 2) sx = d / 100.0;
            if (index == 3) sy = d / 100.0;
            if (index == 10) rot = d * kPi / 180.0;
            // With sx 2, sy 1 and a new rotation of 90 degrees, scaleX and scaleY become about 0,
            // rotateSkew0 becomes 2 and rotateSkew1 becomes -1.
            m.scaleX = float(sx * std::cos(rot));
            m.rotateSkew0 = float(sx * std::sin(rot));
            m.rotateSkew1 = float(-sy * std::sin(rot));
            m.scaleY = float(sy * std::cos(rot));
            break;
        }
        // The inverse of the read: 50 is stored as 128. The clamp comes before the cast because a
        // value outside int16_t would have no defined result.
        case 6: placed->cxform.multAlpha = int16_t(std::fmax(-32768, std::fmin(32767, d * 2.56))); break;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "MovieClip.%s=", kPropertyNames[index]);
            vm_->NoteUnsupported(text);
            return;
        }
    }
    // Reached only after the matrix or alpha was written; the default case returns earlier.
    placed->changed = true;
}

void VqPlayerScripts::Timeline(VqObject* object, VqTimelineOp op, int32_t frame, const char* label,
                               int32_t labelLength) {
    VqMovieClip* clip = ClipOf(object);
    // Quality and sound concern the whole player, so they are handled before the clip is required.
    if (op == VqTimelineOp::ToggleQuality) {
        player_.highQuality = !player_.highQuality;
        return;
    }
    if (op == VqTimelineOp::StopSounds) {
        player_.PlayStreamSound(nullptr, 0);
        return;
    }
    if (!clip) return;
    VqActionVM& queue = player_.actionVM;
    // Each jump adds the work it caused to the queue's count. Once the queue reports that it is
    // over its limit, further jumps are skipped, which bounds scripts that keep jumping.
    auto go = [&](uint32_t to) {
        if (!queue.OverWork()) queue.AddWork(clip->GotoFrame(to, !queue.RunningGotoActions()));
    };
    auto labelFrame = [&]() -> int32_t {
        if (!clip->movie || !label) return frame;
        // A real label wins over its reading as a number, even when it starts with digits.
        const int32_t found = clip->movie->FindLabel(label, labelLength);
        if (found >= 0) return found;
        // A label that no frame carries but that starts with digits is a
        // frame number.
        if (labelLength == 0 || label[0] < '0' || label[0] > '9') return -1;
        int32_t n = 0;
        for (int32_t i = 0; i < labelLength && label[i] >= '0' && label[i] <= '9'; ++i) {
            n = n * 10 + (label[i] - '0');
            // Checked after each digit, so n cannot overflow however long the label is. "12abc"
            // gives 12.
            if (n > 65535) return -1;
        }
        return n;
    };
    switch (op) {
        case VqTimelineOp::NextFrame: clip->NextFrame(); break;
        case VqTimelineOp::PreviousFrame: clip->PrevFrame(); break;
        case VqTimelineOp::Play: clip->SetPlaying(true); break;
        case VqTimelineOp::Stop: clip->SetPlaying(false); break;
        case VqTimelineOp::GotoFrame: go(uint32_t(frame)); break;
        case VqTimelineOp::GotoLabel: {
            const int32_t to = labelFrame();
            if (to >= 0) go(uint32_t(to));
            break;
        }
        case VqTimelineOp::GotoAndPlay:
        case VqTimelineOp::GotoAndStop: {
            const int32_t to = label ? labelFrame() : frame;
            // An unknown label leaves the clip as it was: it neither jumps nor stops.
            if (to < 0) break;
            go(uint32_t(to));
            if (op == VqTimelineOp::GotoAndStop) clip->SetPlaying(false);
            break;
        }
        default: break;
    }
}

// Runs the action blocks of another frame on the clip, in record order, without moving the clip
// there. A label, when given, replaces the frame number, and an unknown one runs nothing.
void VqPlayerScripts::CallFrame(VqObject* object, int32_t frame, const char* label, int32_t labelLength) {
    VqMovieClip* clip = ClipOf(object);
    if (!clip || !clip->movie || !vm_) return;
    if (label) frame = clip->movie->FindLabel(label, labelLength);
    if (frame < 0) return;
    const VqMovieFrame* f = clip->movie->PeekFrame(uint32_t(frame));
    for (const VqFrameRecord* r = f ? f->firstRecord : nullptr; r; r = r->next)
        if (r->type == kRecordDoAction) vm_->RunBlock(static_cast<const VqDoActionRecord*>(r)->block, object);
}

bool VqPlayerScripts::FrameLoaded(VqObject* object, int32_t frame) {
    VqMovieClip* clip = ClipOf(object);
    // Frames count from 0 here: with 10 frames, 9 is loaded and 10 is not.
    return clip && frame < int32_t(clip->FrameCount());
}

void VqPlayerScripts::Trace(const char* text, int32_t length) {
    if (traceSink) traceSink->TraceLine(text, length);
}

void VqPlayerScripts::GetUrl(VqObject*, const char* url, int32_t urlLength, const char* window, int32_t windowLength,
                             int32_t) {
    // Only fscommand reaches the host; links and loads open nothing.
    static const char kPrefix[] = "FSCommand:";
    // sizeof counts the closing zero, hence the 1 taken off.
    const int32_t prefix = int32_t(sizeof kPrefix) - 1;
    // The length is tested first so that the comparison stays within the url. The prefix matches
    // in any case.
    if (urlLength < prefix || strncasecmp(url, kPrefix, size_t(prefix)) != 0) {
        if (vm_) vm_->NoteUnsupported("getURL");
        return;
    }
    // The sink gets a pointer into the caller's text, valid by its length: "FSCommand:quit" passes
    // "quit" and 4.
    if (fsCommandSink) fsCommandSink->FsCommand(url + prefix, urlLength - prefix, window, windowLength);
}

void VqPlayerScripts::CloneSprite(VqObject*, const char*, int32_t, int32_t) {
    if (vm_) vm_->NoteUnsupported("duplicateMovieClip");
}

void VqPlayerScripts::RemoveSprite(VqObject*) {
    if (vm_) vm_->NoteUnsupported("removeMovieClip");
}

void VqPlayerScripts::StartDrag(VqObject*, bool, const double*) {
    if (vm_) vm_->NoteUnsupported("startDrag");
}

void VqPlayerScripts::EndDrag() {}

// Writes "/a/b", or "_level0.a.b" with dots, for clip b inside a; the root alone is "/" or
// "_level0". On failure length is 0 and out may hold part of a path.
bool VqPlayerScripts::TargetPath(VqObject* object, bool dots, char* out, int32_t capacity, int32_t& length) {
    VqMovieClip* clip = ClipOf(object);
    length = 0;
    // Sixteen bytes are enough for either opening text and its closing zero.
    if (!clip || capacity < 16) return false;
    // The names from the root down, gathered from the clip up.
    const VqMovieClip* chain[VqMovieClip::kMaxNesting + 1];
    // The loop's bound on n matches the array's size, so the last slot it can fill is kMaxNesting.
    int32_t n = 0;
    for (const VqMovieClip* c = clip; c && c != player_.rootClip && n <= VqMovieClip::kMaxNesting; c = c->parent)
        chain[n++] = c;
    int32_t at = std::snprintf(out, size_t(capacity), "%s", dots ? "_level0" : "");
    if (!dots && n == 0) at = std::snprintf(out, size_t(capacity), "/");
    // The chain was gathered from the clip up, so it is read backwards to put the outermost name
    // first.
    for (int32_t i = n - 1; i >= 0 && at < capacity; --i) {
        const int32_t len = chain[i]->name.length;
        // The 2 makes room for the separator and the closing zero.
        if (at + len + 2 >= capacity) return false;
        out[at++] = dots ? '.' : '/';
        if (len) std::memcpy(out + at, chain[i]->name.text, size_t(len));
        at += len;
    }
    out[at] = 0;
    length = at;
    return true;
}

// Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 4 is 10 ticks.
uint32_t VqPlayerScripts::MovieTime() { return player_.TickCount() - startTick_; }
