// The offscreen context on Mesa's surfaceless EGL platform.
#include "offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <vector>

namespace {
// The one display, context and pbuffer of the process, while open.
EGLDisplay display = EGL_NO_DISPLAY;
EGLContext context = EGL_NO_CONTEXT;
EGLSurface surface = EGL_NO_SURFACE;

// The depth buffer the viewer's window gets from freeglut on Mesa (32 bits),
// then the next best; the colour format is always 8 bits a channel.
const EGLint kDepthPreference[] = {32, 24};

// True when the client library offers the surfaceless platform.
bool hasSurfacelessPlatform() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr) return false;
    const char* name = "EGL_MESA_platform_surfaceless";
    for (const char* p = std::strstr(extensions, name); p != nullptr; p = std::strstr(p + 1, name)) {
        const char end = p[std::strlen(name)];
        if ((p == extensions || p[-1] == ' ') && (end == ' ' || end == '\0')) return true;
    }
    return false;
}

EGLint configValue(EGLConfig config, EGLint attribute) {
    EGLint value = -1;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// A pbuffer config with exactly 8 bits per channel, no stencil and no
// multisampling, and the given depth; null when there is none.
EGLConfig findConfig(EGLint depth) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                             EGL_DEPTH_SIZE, depth, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, 64, &count)) return nullptr;
    for (EGLint i = 0; i < count; ++i) {
        const EGLConfig c = configs[i];
        if (configValue(c, EGL_RED_SIZE) == 8 && configValue(c, EGL_GREEN_SIZE) == 8 &&
            configValue(c, EGL_BLUE_SIZE) == 8 && configValue(c, EGL_ALPHA_SIZE) == 8 &&
            configValue(c, EGL_DEPTH_SIZE) == depth && configValue(c, EGL_STENCIL_SIZE) == 0 &&
            configValue(c, EGL_SAMPLES) == 0) {
            return c;
        }
    }
    return nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
// Marks every GL driver the process has loaded (Mesa's *_dri.so) as never
// to be unloaded. EGL unloads its driver when the display is terminated, at
// the latest at exit, before the leak check runs; what the driver keeps
// until then would be reported from an unknown module that no suppression
// can name. Kept loaded, it is reported under its own name and suppressed.
int keepDriverLoaded(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name != nullptr && std::strstr(name, "_dri.so") != nullptr) dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

bool fail(const char* what, std::string* error) {
    *error = what;
    closeOffscreenContext();
    return false;
}
}  // namespace

bool openOffscreenContext(int width, int height, std::string* error) {
    if (!hasSurfacelessPlatform()) return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)", error);
    display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        display = EGL_NO_DISPLAY;
        return fail("cannot initialise EGL's surfaceless platform", error);
    }
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(keepDriverLoaded, nullptr);
#endif
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL offers no desktop OpenGL", error);
    EGLConfig config = nullptr;
    for (EGLint depth : kDepthPreference) {
        if (config == nullptr) config = findConfig(depth);
    }
    if (config == nullptr) return fail("EGL has no 8-bit RGBA pbuffer format with a depth buffer", error);
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail("cannot create an OpenGL compatibility context", error);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) return fail("cannot create an offscreen surface of that size", error);
    if (!eglMakeCurrent(display, surface, surface, context)) return fail("cannot make the context current", error);
    return true;
}

void closeOffscreenContext() {
    if (display != EGL_NO_DISPLAY) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
        eglReleaseThread();
    }
    display = EGL_NO_DISPLAY;
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
}

void readOffscreenPicture(int width, int height, Picture* picture) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> bottomUp(rowBytes * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    picture->width = width;
    picture->height = height;
    picture->rgb.resize(bottomUp.size());
    for (int row = 0; row < height; ++row) {
        std::memcpy(picture->rgb.data() + rowBytes * static_cast<std::size_t>(row),
                    bottomUp.data() + rowBytes * static_cast<std::size_t>(height - 1 - row), rowBytes);
    }
}
