#include "platform/gl.h"

#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstring>

VqGLFunctions gGL;
GLenum gGLTextureClampMode = GL_CLAMP;
VqGLSwapHintFn gGLAddSwapHintRect = nullptr;
bool gGLTextureAnySize = false;
VqGLFragmentPrograms gGLFragmentPrograms = {};
VqGLTexSubImage2DFn gGLTexSubImage2D = nullptr;

namespace {

void* SystemOpen(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* SystemSymbol(void* library, const char* name) { return dlsym(library, name); }
const VqGLLibrary systemLibrary = {SystemOpen, SystemSymbol};

const VqGLLibrary* library = &systemLibrary;
int32_t loadCount = 0;
void* libraryHandle = nullptr;
const VqGLContextLayer* loadedLayer = nullptr;

template <typename F>
bool Resolve(F& slot, const char* name) {
    slot = reinterpret_cast<F>(library->Symbol(libraryHandle, name));
    return slot != nullptr;
}

// Resolves in table order and stops at the first missing name.
bool ResolveTable(const VqGLContextLayer& layer) {
// Each table entry turns into one Resolve call and a trailing &&, which the final true completes.
#define PELLIX_GL_RESOLVE(ret, name, params) Resolve(gGL.name, "gl" #name)&&
    bool all = PELLIX_GL_FUNCTIONS(PELLIX_GL_RESOLVE) true;
#undef PELLIX_GL_RESOLVE
    if (!all) return false;
    gGL.CreateContext = layer.CreateContext;
    gGL.DeleteContext = layer.DeleteContext;
    gGL.MakeCurrent = layer.MakeCurrent;
    gGL.GetProcAddress = layer.GetProcAddress;
    return gGL.CreateContext && gGL.DeleteContext && gGL.MakeCurrent && gGL.GetProcAddress;
}

// A software GL driver builds each frame's scene in memory it allocates and
// frees again every frame. glibc hands free memory at the top of its heap
// back to the kernel past 128 KB, and serves blocks from 128 KB up by
// mapping pages of their own, so every frame faulted in tens of megabytes
// afresh: half of a busy frame on llvmpipe. Keeping up to 64 MB free, and
// serving blocks up to 4 MB from the heap, lets frames reuse that memory;
// a movie's peak while it plays stayed where it was.
void KeepFreedMemoryForTheDriver() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

}  // namespace

// Only the pointer is kept, so an injected library must outlive its use here.
void SetGLLibrary(const VqGLLibrary* injected) { library = injected ? injected : &systemLibrary; }

int32_t LoadGL(const VqGLContextLayer& layer) {
    if (loadCount > 0) {
        if (&layer != loadedLayer) return 3;
        ++loadCount;
        return 0;
    }
    KeepFreedMemoryForTheDriver();
    libraryHandle = library->Open("libGL.so.1");
    if (!libraryHandle) return 1;
    loadedLayer = &layer;
    ++loadCount;
    if (!ResolveTable(layer)) {
        UnloadGL();
        return 2;
    }
    return 0;
}

void UnloadGL() {
    if (loadCount <= 0) return;
    if (--loadCount > 0) return;
    // The library stays mapped: GL drivers do not take well to unloading,
    // and a later load finds it again.
    libraryHandle = nullptr;
    loadedLayer = nullptr;
    gGL = VqGLFunctions{};
}

int32_t GLLoadCount() { return loadCount; }

bool GLExtensionListed(const char* extensions, const char* name) {
    return extensions && name && std::strstr(extensions, name) != nullptr;
}

bool SwapGLBuffers(VqGLSurface* surface) {
    return surface && surface->layer && surface->layer->SwapBuffers(surface);
}
