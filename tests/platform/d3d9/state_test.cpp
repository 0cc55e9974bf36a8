// The state record: what is set reads back, state blocks restore what they
// hold, and bad calls fail without harm.
#include <cstring>

#include "d3d9_fixture.h"

namespace {

// Every render state the device takes, with a value other than its default.
const D3DRENDERSTATETYPE kStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND,
    D3DRS_DESTBLEND, D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_ALPHABLENDENABLE,
    D3DRS_FOGENABLE, D3DRS_SPECULARENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND,
    D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_AMBIENT, D3DRS_FOGVERTEXMODE, D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER, D3DRS_NORMALIZENORMALS, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE, D3DRS_POINTSIZE, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,
    D3DRS_SCISSORTESTENABLE, D3DRS_BLENDFACTOR, D3DRS_DEPTHBIAS, D3DRS_SEPARATEALPHABLENDENABLE};

DWORD Other(DWORD s) { return 0x10 + s * 3; }

}  // namespace

TEST_F(DeviceTest, GetReturnsWhatWasSet) {
  for (D3DRENDERSTATETYPE s : kStates) {
    ASSERT_EQ(dev_->SetRenderState(s, Other(s)), D3D_OK) << s;
    DWORD v = 0;
    ASSERT_EQ(dev_->GetRenderState(s, &v), D3D_OK);
    EXPECT_EQ(v, Other(s)) << s;
  }
  EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(3), 1), D3DERR_INVALIDCALL);
  for (DWORD st = 0; st < 8; ++st)
    for (DWORD t : {D3DTSS_COLOROP, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS}) {
      dev_->SetTextureStageState(st, static_cast<D3DTEXTURESTAGESTATETYPE>(t), st * 7 + t);
      DWORD v = 0;
      dev_->GetTextureStageState(st, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &v);
      EXPECT_EQ(v, st * 7 + t);
    }
  for (DWORD sm = 0; sm < 16; ++sm) {
    dev_->SetSamplerState(sm, D3DSAMP_MAXANISOTROPY, sm + 2);
    DWORD v = 0;
    dev_->GetSamplerState(sm, D3DSAMP_MAXANISOTROPY, &v);
    EXPECT_EQ(v, sm + 2);
  }
  EXPECT_EQ(dev_->SetSamplerState(16, D3DSAMP_MINFILTER, 1), D3DERR_INVALIDCALL);
  D3DMATERIAL9 m{}, r{};
  m.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  m.Power = 7.f;
  dev_->SetMaterial(&m);
  dev_->GetMaterial(&r);
  EXPECT_EQ(std::memcmp(&m, &r, sizeof m), 0);
  const D3DVIEWPORT9 vp = {1, 2, 30, 40, 0.25f, 0.75f};
  dev_->SetViewport(&vp);
  D3DVIEWPORT9 vr;
  dev_->GetViewport(&vr);
  EXPECT_EQ(std::memcmp(&vp, &vr, sizeof vp), 0);
  const D3DVIEWPORT9 bad = {64, 0, 10, 10, 0.f, 1.f};  // starts beside the target
  EXPECT_EQ(dev_->SetViewport(&bad), D3DERR_INVALIDCALL);
  const float plane[4] = {1, 2, 3, 4};
  float pr[4];
  dev_->SetClipPlane(5, plane);
  dev_->GetClipPlane(5, pr);
  EXPECT_EQ(std::memcmp(plane, pr, sizeof plane), 0);
  EXPECT_EQ(dev_->SetClipPlane(6, plane), D3DERR_INVALIDCALL);
  dev_->SetFVF(0x152);
  DWORD fvf = 0;
  dev_->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0x152u);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(360, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  dev_->SetStreamSource(0, vb, 36, 36);
  IDirect3DVertexBuffer9* got = nullptr;
  UINT off = 0, stride = 0;
  dev_->GetStreamSource(0, &got, &off, &stride);
  EXPECT_EQ(got, vb);
  EXPECT_EQ(off, 36u);
  EXPECT_EQ(stride, 36u);
  got->Release();
  dev_->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
  D3DLIGHT9 l{}, lr{};
  l.Type = D3DLIGHT_SPOT;
  l.Range = 5.f;
  l.Theta = 0.5f;
  l.Phi = 1.f;
  ASSERT_EQ(dev_->SetLight(1000, &l), D3D_OK);
  ASSERT_EQ(dev_->GetLight(1000, &lr), D3D_OK);
  EXPECT_EQ(std::memcmp(&l, &lr, sizeof l), 0);
  l.Type = static_cast<D3DLIGHTTYPE>(9);
  EXPECT_EQ(dev_->SetLight(1, &l), D3DERR_INVALIDCALL);
}

// A recorded block holds only what was set while recording; recording
// leaves the device alone; Capture takes the device's current values of
// the held entries; Apply sets them back.
TEST_F(DeviceTest, RecordedStateBlock) {
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(dev_->BeginStateBlock(), D3D_OK);
  EXPECT_EQ(dev_->BeginStateBlock(), D3DERR_INVALIDCALL);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  dev_->SetRenderState(D3DRS_ALPHAREF, 8);
  dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  dev_->LightEnable(2, TRUE);
  IDirect3DStateBlock9* sb = nullptr;
  ASSERT_EQ(dev_->EndStateBlock(&sb), D3D_OK);
  DWORD v = 0;
  dev_->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_NONE));  // recording did not apply it

  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);  // not in the block
  ASSERT_EQ(sb->Apply(), D3D_OK);
  dev_->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CW));
  dev_->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 8u);
  dev_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_ADD));
  dev_->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
  BOOL on = FALSE;
  dev_->GetLightEnable(2, &on);
  EXPECT_TRUE(on);
  dev_->GetRenderState(D3DRS_FOGENABLE, &v);
  EXPECT_EQ(v, 1u);

  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  dev_->SetRenderState(D3DRS_ALPHAREF, 99);
  ASSERT_EQ(sb->Capture(), D3D_OK);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetRenderState(D3DRS_ALPHAREF, 1);
  sb->Apply();
  dev_->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
  dev_->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 99u);
  sb->Release();
}

// A block of everything restores every entry exactly.
TEST_F(DeviceTest, WholeStateBlockRestoresExactly) {
  IDirect3DTexture9* tex = SolidTexture(2, 2, {0xffffffff});
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  for (D3DRENDERSTATETYPE s : kStates) dev_->SetRenderState(s, Other(s));
  const D3DMATRIX w = Translation(1, 2, 3), t = Scaling(2, 3, 4);
  dev_->SetTransform(D3DTS_WORLDMATRIX(3), &w);
  dev_->SetTransform(D3DTS_TEXTURE2, &t);
  dev_->SetTexture(3, tex);
  dev_->SetIndices(ib);
  dev_->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_ADD);
  const D3DVIEWPORT9 vp = {1, 2, 30, 40, 0.25f, 0.75f};
  dev_->SetViewport(&vp);
  IDirect3DStateBlock9* all = nullptr;
  ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);

  for (D3DRENDERSTATETYPE s : kStates) dev_->SetRenderState(s, 1);
  const D3DMATRIX id = Identity();
  dev_->SetTransform(D3DTS_WORLDMATRIX(3), &id);
  dev_->SetTransform(D3DTS_TEXTURE2, &id);
  dev_->SetTexture(3, nullptr);
  dev_->SetIndices(nullptr);
  dev_->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  const D3DVIEWPORT9 full = {0, 0, kSize, kSize, 0.f, 1.f};
  dev_->SetViewport(&full);
  ASSERT_EQ(all->Apply(), D3D_OK);

  for (D3DRENDERSTATETYPE s : kStates) {
    DWORD v = 0;
    dev_->GetRenderState(s, &v);
    EXPECT_EQ(v, Other(s)) << s;
  }
  D3DMATRIX r;
  dev_->GetTransform(D3DTS_WORLDMATRIX(3), &r);
  EXPECT_EQ(std::memcmp(&r, &w, sizeof r), 0);
  dev_->GetTransform(D3DTS_TEXTURE2, &r);
  EXPECT_EQ(std::memcmp(&r, &t, sizeof r), 0);
  IDirect3DBaseTexture9* bt = nullptr;
  dev_->GetTexture(3, &bt);
  EXPECT_EQ(bt, tex);
  if (bt) bt->Release();
  IDirect3DIndexBuffer9* gi = nullptr;
  dev_->GetIndices(&gi);
  EXPECT_EQ(gi, ib);
  if (gi) gi->Release();
  DWORD v = 0;
  dev_->GetTextureStageState(2, D3DTSS_ALPHAOP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_ADD));
  D3DVIEWPORT9 vr;
  dev_->GetViewport(&vr);
  EXPECT_EQ(std::memcmp(&vr, &vp, sizeof vp), 0);
  all->Release();
  dev_->SetTexture(3, nullptr);
  dev_->SetIndices(nullptr);
  tex->Release();
  ib->Release();
}

// Draws with missing or short data, and bad locks, fail cleanly.
TEST_F(DeviceTest, BadDrawsAndLocksFailWithoutHarm) {
  dev_->SetFVF(kPosColorFvf);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(3 * sizeof(PosColor), 0, kPosColorFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  dev_->SetStreamSource(0, vb, 0, sizeof(PosColor));
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);  // past the end
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // no indices
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  uint16_t* idx = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
  idx[0] = 0;
  idx[1] = 1;
  idx[2] = 7;  // beyond the three vertices
  ib->Unlock();
  dev_->SetIndices(ib);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 1, 1), D3DERR_INVALIDCALL);  // short list
  // A rewrite is seen by the next draw: first in range, then out again.
  ASSERT_EQ(ib->Lock(4, 2, reinterpret_cast<void**>(&idx), 0), D3D_OK);
  idx[0] = 2;
  ib->Unlock();
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // base reaches past
  ASSERT_EQ(ib->Lock(4, 2, reinterpret_cast<void**>(&idx), 0), D3D_OK);
  idx[0] = 3;
  ib->Unlock();
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  dev_->SetFVF(0);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 16), D3DERR_INVALIDCALL);

  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(vb->Lock(40, 16, &p, 0), D3DERR_INVALIDCALL);  // 8 bytes past the end
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(vb->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DTexture9* tex = SolidTexture(4, 4, {0xffffffff});
  D3DLOCKED_RECT lr;
  const RECT outside = {2, 2, 6, 3};
  EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
  IDirect3DSurface9* ds = nullptr;
  dev_->GetDepthStencilSurface(&ds);
  EXPECT_EQ(ds->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  ds->Release();
  tex->Release();

  // Drawing from user memory unsets stream 0 and the indices.
  const PosColor tri[3] = {};
  dev_->SetFVF(kPosColorFvf);
  dev_->SetStreamSource(0, vb, 0, sizeof(PosColor));
  EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof tri[0]), D3D_OK);
  IDirect3DVertexBuffer9* got = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
  UINT off, stride;
  dev_->GetStreamSource(0, &got, &off, &stride);
  EXPECT_EQ(got, nullptr);
  const uint16_t list[3] = {0, 1, 2};
  EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, list, D3DFMT_INDEX16, tri, sizeof tri[0]), D3D_OK);
  IDirect3DIndexBuffer9* gi = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
  dev_->GetIndices(&gi);
  EXPECT_EQ(gi, nullptr);
  EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 2, 1, list, D3DFMT_INDEX16, tri, sizeof tri[0]),
            D3DERR_INVALIDCALL);  // an index past the vertices given
  vb->Release();
  ib->Release();
  EXPECT_EQ(dev_->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(8)), D3DERR_INVALIDCALL);
}

namespace {

// A dynamic buffer of four pre-transformed vertices, set as stream 0.
IDirect3DVertexBuffer9* DynamicQuadBuffer(IDirect3DDevice9* dev) {
  IDirect3DVertexBuffer9* vb = nullptr;
  if (dev->CreateVertexBuffer(4 * sizeof(TlVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTlFvf, D3DPOOL_DEFAULT,
                              &vb, nullptr) != D3D_OK)
    return nullptr;
  dev->SetFVF(kTlFvf);
  dev->SetStreamSource(0, vb, 0, sizeof(TlVertex));
  return vb;
}

// A strip over the pixels [x, x + 8) x [0, 8).
void WriteQuad(TlVertex* v, float x, D3DCOLOR c) {
  const float x0 = x - 0.5f, x1 = x0 + 8.f;
  v[0] = {x0, -0.5f, 0.5f, 1, c};
  v[1] = {x1, -0.5f, 0.5f, 1, c};
  v[2] = {x0, 7.5f, 0.5f, 1, c};
  v[3] = {x1, 7.5f, 0.5f, 1, c};
}

}  // namespace

// Locked data of a dynamic buffer reaches the next draw, also after a
// discarding lock while an earlier draw still uses the old contents.
TEST_F(DeviceTest, DynamicBufferDiscardCycle) {
  IDirect3DVertexBuffer9* vb = DynamicQuadBuffer(dev_);
  ASSERT_NE(vb, nullptr);
  ClearTo(0xff000000);
  for (int i = 0; i < 4; ++i) {
    TlVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_DISCARD), D3D_OK);
    WriteQuad(v, 8.f * i, 0xff000000u | (0x40u << (i % 3 * 8)));
    vb->Unlock();
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel(8 * i + 4, 4), 0xff000000u | (0x40u << (i % 3 * 8))) << i;
  dev_->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

// A draw from a dynamic buffer whose lock is still open shows what has been
// written into it so far: after a discarding lock the new data, and what
// the same lock writes after one draw reaches the next one.
TEST_F(DeviceTest, DrawWhileTheLockIsOpen) {
  struct Case {
    const char* name;
    DWORD flags;
  } cases[] = {{"discard", D3DLOCK_DISCARD}, {"no overwrite", D3DLOCK_NOOVERWRITE}, {"plain", 0}};
  for (const Case& c : cases) {
    IDirect3DVertexBuffer9* vb = DynamicQuadBuffer(dev_);
    ASSERT_NE(vb, nullptr);
    TlVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_DISCARD), D3D_OK);
    WriteQuad(v, 0, 0xff0000ff);
    vb->Unlock();
    ClearTo(0xff000000);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);  // GL has the blue quad
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), c.flags), D3D_OK);
    WriteQuad(v, 0, 0xffff0000);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0xff0000u) << c.name << ", the first draw";
    WriteQuad(v, 0, 0xff00ff00);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0x00ff00u) << c.name << ", a write after a draw";
    vb->Unlock();
    dev_->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
  }
}

// Draws see what an open lock of the index buffer wrote: an index written
// past the vertices between two draws of one lock is refused by the
// second, and after the unlock.
TEST_F(DeviceTest, IndexWrittenDuringAnOpenLockIsChecked) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(3 * sizeof(PosColor), 0, kPosColorFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev_->CreateIndexBuffer(3 * sizeof(uint16_t), D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib,
                                    nullptr),
            D3D_OK);
  dev_->SetFVF(kPosColorFvf);
  dev_->SetStreamSource(0, vb, 0, sizeof(PosColor));
  dev_->SetIndices(ib);
  uint16_t* idx = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
  idx[0] = 0;
  idx[1] = 1;
  idx[2] = 2;
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
  idx[2] = 3;  // one past the last vertex
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL) << "in the lock";
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL) << "after it";
  dev_->SetStreamSource(0, nullptr, 0, 0);
  dev_->SetIndices(nullptr);
  vb->Release();
  ib->Release();
}
