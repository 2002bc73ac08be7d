// Drawing contexts over cairo, GDI object records, their pools and use counts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/mutex.h"
#include "shim/gtk/gdi_internal.h"

namespace {

// A record released once its pool holds this many goes to free() instead, so a burst of contexts
// or objects does not keep its memory until exit.
const int kMaxPooledContexts = 100;
const int kMaxPooledObjects = 200;

// One mutex guards both pools and the list of live contexts (which releasing
// an object walks to clear it from every context that still selects it). It
// is never destroyed: statics of the layers above (the GUI's font and bitmap
// stores) give their objects back as the program ends, after this file's
// statics have gone. Made without running code, it is there for any static's
// constructor as well.
union PoolMutex {
  constexpr PoolMutex() : mutex() {}
  ~PoolMutex() {}  // leaves the mutex as it is
  BASE_Mutex mutex;
} s_pool;
ShimDC* s_ctxPool = nullptr;
int s_ctxPoolSize = 0;
ShimGdiObject* s_objPool = nullptr;
int s_objPoolSize = 0;
ShimDC* s_liveContexts = nullptr;

ShimGdiObject s_nullBrush = {SHIM_GDI_BRUSH, 0, 0, 0, 0, 0, -1, nullptr, false, nullptr, nullptr, 0};
ShimGdiObject s_nullPen = {SHIM_GDI_PEN, 0, 0, 0, 0, 0, -1, nullptr, false, nullptr, nullptr, 0};

// The two stock records are static storage, so DeleteObject must turn them away before it counts,
// pools or frees anything.
bool isStock(HGDIOBJ o) { return o == &s_nullBrush || o == &s_nullPen; }

// Stands for an empty slot of that kind: SelectObject returns it when nothing was selected, and
// passing it back empties the slot again.
HGDIOBJ handleValue(int kind) { return reinterpret_cast<HGDIOBJ>((std::uintptr_t)kind); }

// Frees the pooled records at process exit.
struct PoolUnloader {
  // Leaves both pools empty but usable: null heads and zero sizes let a later static destructor
  // still give its objects back. Live contexts and objects are not touched.
  ~PoolUnloader() {
    BASE_MutexLock lock(&s_pool.mutex);
    while (s_ctxPool) {
      ShimDC* n = s_ctxPool->next;
      free(s_ctxPool);
      s_ctxPool = n;
    }
    while (s_objPool) {
      ShimGdiObject* n = s_objPool->next;
      free(s_objPool);
      s_objPool = n;
    }
    s_ctxPoolSize = s_objPoolSize = 0;
  }
} s_unloader;

ShimDC* newContext() {
  ShimDC* dc = nullptr;
  BASE_MutexLock lock(&s_pool.mutex);
  if (s_ctxPool) {
    dc = s_ctxPool;
    s_ctxPool = dc->next;
    --s_ctxPoolSize;
  } else {
    dc = static_cast<ShimDC*>(malloc(sizeof(ShimDC)));
    if (!dc) return nullptr;
  }
  // Clears the old pool link and the pooled flag too, without which shimIsContext would reject the
  // reused record. The zero prev marks it as head of the live list.
  memset(dc, 0, sizeof *dc);
  dc->next = s_liveContexts;
  if (s_liveContexts) s_liveContexts->prev = dc;
  s_liveContexts = dc;
  return dc;
}

// Call with the pool mutex held and before the record is cleared, since it reads both links. A
// null prev means dc is the head.
void unlinkLive(ShimDC* dc) {
  if (dc->prev)
    dc->prev->next = dc->next;
  else
    s_liveContexts = dc->next;
  if (dc->next) dc->next->prev = dc->prev;
}

}  // namespace

// Only the pool needs the lock: once unhooked, the record is reachable from here alone, so it is
// allocated and cleared outside.
HGDIOBJ shimNewObject(int kind) {
  ShimGdiObject* o = nullptr;
  {
    BASE_MutexLock lock(&s_pool.mutex);
    if (s_objPool) {
      o = s_objPool;
      s_objPool = o->next;
      --s_objPoolSize;
    }
  }
  if (!o) o = static_cast<ShimGdiObject*>(malloc(sizeof(ShimGdiObject)));
  if (!o) return nullptr;
  memset(o, 0, sizeof *o);
  o->kind = kind;
  return o;
}

HDC SHIM_CreateGfxContext(void* graphicsContext) {
  ShimDC* dc = newContext();
  // The context takes its own reference, which SHIM_DeleteGfxContext drops. Given null, cr stays
  // null and the clip calls do nothing.
  if (dc && graphicsContext) dc->cr = cairo_reference(static_cast<cairo_t*>(graphicsContext));
  return dc;
}

HDC SHIM_CreateMemContext(HDC, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  // The row is what cairo addresses in one int; the block must fit a size_t.
  if ((size_t)w > (size_t)std::numeric_limits<int>::max() / 4) return nullptr;
  size_t row = (size_t)w * 4;
  if ((size_t)h > (std::numeric_limits<size_t>::max() - 63) / row) return nullptr;
  // Zeroed memory makes the bitmap start fully transparent. The 63 spare bytes leave room to move
  // the first row up to a 64-byte boundary.
  unsigned char* block = static_cast<unsigned char*>(calloc(row * (size_t)h + 63, 1));
  if (!block) return nullptr;
  // Rounds up to a multiple of 64: a block at 0x1010 gives 0x104F, then 0x1040, 48 bytes in. The
  // unrounded address is kept in ownedBlock because free() needs it.
  std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(((std::uintptr_t)block + 63) & ~(std::uintptr_t)63);
  cairo_surface_t* s = cairo_image_surface_create_for_data((unsigned char*)pixels, CAIRO_FORMAT_ARGB32, w, h, (int)row);
  cairo_t* cr = cairo_create(s);
  cairo_surface_destroy(s);  // the context keeps its own reference
  // cairo_create passes on a surface's error as the context's status, so this one check covers
  // both calls.
  ShimDC* dc = cairo_status(cr) == CAIRO_STATUS_SUCCESS ? newContext() : nullptr;
  if (!dc) {
    cairo_destroy(cr);
    free(block);
    return nullptr;
  }
  dc->cr = cr;
  dc->ownedBlock = block;
  dc->pixels = pixels;
  dc->width = w;
  dc->height = h;
  dc->hasTextColour = true;  // black
  return dc;
}

void* SHIM_GetCtxFrameBuffer(HDC dc) { return shimIsContext(dc) ? dc->pixels : nullptr; }

void* SHIM_GetCtxGC(HDC dc) { return shimIsContext(dc) ? dc->cr : nullptr; }

void SHIM_DeleteGfxContext(HDC dc) {
  if (!shimIsContext(dc)) return;
  if (dc->cr) cairo_destroy(dc->cr);
  free(dc->ownedBlock);
  BASE_MutexLock lock(&s_pool.mutex);
  unlinkLive(dc);
  memset(dc, 0, sizeof *dc);
  if (s_ctxPoolSize >= kMaxPooledContexts) {
    free(dc);
    return;
  }
  // While the record waits in the pool, this flag makes shimIsContext refuse a handle still held
  // to it.
  dc->pooled = true;
  dc->next = s_ctxPool;
  s_ctxPool = dc;
  ++s_ctxPoolSize;
}

// cairo_save keeps the whole graphics state, so the matching pop also undoes changes to the
// transform, source and line width. Pushes and pops must pair up.
void SHIM_PushClipRegion(HDC dc) {
  if (shimIsContext(dc) && dc->cr) cairo_save(dc->cr);
}

void SHIM_SetClipRegion(HDC dc, const RECT* r) {
  if (!shimIsContext(dc) || !dc->cr || !r) return;
  // cairo_clip intersects with the clip in force, so this can only narrow it; widening takes a
  // pop.
  cairo_rectangle(dc->cr, r->left, r->top, r->right - r->left, r->bottom - r->top);
  cairo_clip(dc->cr);
}

void SHIM_PopClipRegion(HDC dc) {
  if (shimIsContext(dc) && dc->cr) cairo_restore(dc->cr);
}

int SHIM_IsRetinaDC(HDC dc) {
  if (!shimIsContext(dc) || !dc->cr) return 0;
  double sx, sy;
  cairo_surface_get_device_scale(cairo_get_target(dc->cr), &sx, &sy);
  double dx = 1, dy = 0;
  cairo_user_to_device_distance(dc->cr, &dx, &dy);
  // Multiplies the surface's scale by the transform's: 2 x 1 or 1 x 2 counts as retina, 1.5 x 1
  // does not. The 1.9 leaves room for rounding.
  return sx * dx > 1.9 ? 1 : 0;
}

static HGDIOBJ colourObject(int kind, int width, int colour, float alpha) {
  HGDIOBJ o = shimNewObject(kind);
  if (!o) return nullptr;
  // Channels become 0 to 1: 0xFF8000 gives r 1, g 128/255 (about 0.5) and b 0.
  o->r = ((colour >> 16) & 255) / 255.0;
  o->g = ((colour >> 8) & 255) / 255.0;
  o->b = (colour & 255) / 255.0;
  o->a = alpha;
  // Negative widths become 0, so -1 stays the mark of the null pen and brush.
  o->width = width < 0 ? 0 : width;
  return o;
}

HGDIOBJ CreatePen(int, int width, int colour) { return colourObject(SHIM_GDI_PEN, width, colour, 1.0f); }
HGDIOBJ CreatePenAlpha(int, int width, int colour, float alpha) {
  return colourObject(SHIM_GDI_PEN, width, colour, alpha);
}
HGDIOBJ CreateSolidBrush(int colour) { return colourObject(SHIM_GDI_BRUSH, 0, colour, 1.0f); }
HGDIOBJ CreateSolidBrushAlpha(int colour, float alpha) { return colourObject(SHIM_GDI_BRUSH, 0, colour, alpha); }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  if (!shimIsContext(dc)) return nullptr;
  std::uintptr_t v = (std::uintptr_t)obj;
  int kind;
  // A bare kind number instead of an object empties that kind's slot, which lets callers restore
  // whatever an earlier call returned.
  if (v >= SHIM_GDI_PEN && v <= SHIM_GDI_FONT) {
    kind = (int)v;
    obj = nullptr;
  } else if (shimIsObject(obj) && obj->kind >= SHIM_GDI_PEN && obj->kind <= SHIM_GDI_FONT) {
    kind = obj->kind;
  } else {
    return nullptr;
  }
  HGDIOBJ* slot = kind == SHIM_GDI_PEN ? &dc->pen : kind == SHIM_GDI_BRUSH ? &dc->brush : &dc->font;
  HGDIOBJ old = *slot;
  *slot = obj;
  return old ? old : handleValue(kind);
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!shimIsObject(obj) || isStock(obj)) return FALSE;
  // A new object has 0 extra uses. After one clone it has 1: the first delete brings it to 0 and
  // returns, the second to -1 and releases it.
  if (--obj->extraUses >= 0) return TRUE;
  if (obj->kind < SHIM_GDI_PEN || obj->kind > SHIM_GDI_BITMAP) return FALSE;
  if (obj->font) shimReleaseFont(obj->font);
  if (obj->image && obj->width == 1) cairo_surface_destroy(obj->image);
  BASE_MutexLock lock(&s_pool.mutex);
  // Without this a context would keep pointing at a record that is freed or handed out again as a
  // different object.
  for (ShimDC* dc = s_liveContexts; dc; dc = dc->next) {
    if (dc->pen == obj) dc->pen = nullptr;
    if (dc->brush == obj) dc->brush = nullptr;
    if (dc->font == obj) dc->font = nullptr;
  }
  memset(obj, 0, sizeof *obj);
  if (s_objPoolSize >= kMaxPooledObjects) {
    free(obj);
    return TRUE;
  }
  obj->pooled = true;
  obj->next = s_objPool;
  s_objPool = obj;
  ++s_objPoolSize;
  return TRUE;
}

HGDIOBJ SHIM_CloneGDIObject(HGDIOBJ obj) {
  if (!shimIsObject(obj)) return nullptr;
  // The clone is the same pointer with one more use, so each clone needs its own DeleteObject.
  ++obj->extraUses;
  return obj;
}

HGDIOBJ GetStockObject(int index) {
  if (index == SHIM_NULL_PEN) return &s_nullPen;
  if (index == SHIM_NULL_BRUSH) return &s_nullBrush;
  return nullptr;
}

int SetTextColor(HDC dc, int colour) {
  if (!shimIsContext(dc)) return -1;
  int old = dc->textColour;
  dc->textColour = colour;
  // Needed because a textColour of 0 alone cannot tell a chosen black from a colour never set.
  dc->hasTextColour = true;
  return old;
}

int GetTextColor(HDC dc) { return shimIsContext(dc) ? dc->textColour : -1; }

int SetBkColor(HDC dc, int colour) {
  if (!shimIsContext(dc)) return -1;
  int old = dc->bkColour;
  dc->bkColour = colour;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (!shimIsContext(dc)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

int GetSysColor(int index) {
  static const int colours[10] = {0x606060, 0xE0E0E0, 0xC0C0C0, 0, 0xC0C0C0, 0x202020, 0x303030, 0xC0C0C0, 0xFFF0C8, 0};
  // An index outside 0 to 9 gives 0, the same value as entries 3 and 9.
  return index >= 0 && index < 10 ? colours[index] : 0;
}
