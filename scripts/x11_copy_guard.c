/* Preloaded into the Wine processes that scripts/wine-env starts.
 *
 * Wine 8 shows an OpenGL child window (VMR-9's video window) by copying each finished picture onto
 * the drawable of the window's device context. When the top-level window draws client-side, that
 * drawable is None: for every picture Wine makes a GC on None, clips it, copies onto None and frees
 * the GC, and each of those requests ends in an X error that Wine then ignores (thousands over a
 * journey). libX11 1.8 deadlocks on such an error: the renderer's thread reads it while waiting
 * for a reply, and its error dispatch waits for the display lock that Wine's UI thread holds
 * (XLockDisplay around an XSync whenever a window surface is made, say for a menu or a dialog),
 * while that XSync waits for the renderer's reply.
 *
 * So those requests raise no error here: drawing onto None can only fail and is not sent, and a GC
 * asked for on None is made on the root window (same screen and depth as the windows it would
 * serve), so setting its clip and freeing it succeed instead of failing.
 *
 * Plain C with no X headers: wine-env builds it on the fly with the host's compiler. */
#define _GNU_SOURCE
#include <dlfcn.h>

typedef struct Display Display;
typedef void* GC;
typedef unsigned long Drawable;

/* The real function, looked up once; threads that race here store the same value. */
static void* real_function(void** slot, const char* name) {
  void* real = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!real) {
    real = dlsym(RTLD_NEXT, name);
    __atomic_store_n(slot, real, __ATOMIC_RELEASE);
  }
  return real;
}
#define REAL(name, type)                \
  ({                                    \
    static void* slot;                  \
    (type) real_function(&slot, #name); \
  })

typedef GC (*create_gc_fn)(Display*, Drawable, unsigned long, void*);
typedef Drawable (*root_fn)(Display*);
typedef int (*copy_area_fn)(Display*, Drawable, Drawable, GC, int, int, unsigned int, unsigned int, int, int);
typedef int (*fill_rectangle_fn)(Display*, Drawable, GC, int, int, unsigned int, unsigned int);
typedef int (*fill_rectangles_fn)(Display*, Drawable, GC, void*, int);

GC XCreateGC(Display* display, Drawable drawable, unsigned long mask, void* values) {
  if (drawable == 0) drawable = REAL(XDefaultRootWindow, root_fn)(display);
  return REAL(XCreateGC, create_gc_fn)(display, drawable, mask, values);
}

/* 1 is what these return when sent: an error would only come later, from the server. */
int XCopyArea(Display* display, Drawable src, Drawable dst, GC gc, int src_x, int src_y, unsigned int width,
              unsigned int height, int dst_x, int dst_y) {
  if (src == 0 || dst == 0) return 1;
  return REAL(XCopyArea, copy_area_fn)(display, src, dst, gc, src_x, src_y, width, height, dst_x, dst_y);
}

int XFillRectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width, unsigned int height) {
  if (drawable == 0) return 1;
  return REAL(XFillRectangle, fill_rectangle_fn)(display, drawable, gc, x, y, width, height);
}

int XFillRectangles(Display* display, Drawable drawable, GC gc, void* rectangles, int count) {
  if (drawable == 0) return 1;
  return REAL(XFillRectangles, fill_rectangles_fn)(display, drawable, gc, rectangles, count);
}
