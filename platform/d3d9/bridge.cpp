/*
 * Keeps the process-wide surface DC hooks for other code to set and read, and passes mipmap
 * requests to a texture's store.
 */
#include "d3d9_bridge.h"

#include "resources.h"

namespace d3d9::bridge {

namespace {
SurfaceDcHooks g_hooks;
}

void SetSurfaceDcHooks(const SurfaceDcHooks& hooks) { g_hooks = hooks; }
const SurfaceDcHooks& GetSurfaceDcHooks() { return g_hooks; }

void GenerateMipLevels(IDirect3DBaseTexture9* texture) {
  if (TextureStore* store = StoreOf(texture)) store->GenerateMips();
}

}  // namespace d3d9::bridge
