// CVantorSkyBox: six one-faced boxes with six textures, seen from inside.
#pragma once

#include "VantorBox.h"

class CVantorSkyBox : public CVantorBox {
 public:
  CVantorSkyBox();

  // Texture i goes to box i: top, bottom, minimum x, maximum x, minimum z,
  // maximum z. Not owned.
  void SetTextures(IDirect3DTexture9* pTop, IDirect3DTexture9* pBottom, IDirect3DTexture9* pMinX,
                   IDirect3DTexture9* pMaxX, IDirect3DTexture9* pMinZ, IDirect3DTexture9* pMaxZ);
  // Builds the six faces on the device given to Init; the first failing
  // box's result.
  VNTRESULT Create(float x, float y, float z, float w, float h, float d);
  // Draws all six; the first failing box's result.
  VNTRESULT Draw() override;

  CVantorBox Boxes[6];
  IDirect3DTexture9* pTextures[6];  // not owned

 private:
  // A box's own Create builds one box, no sky: out of reach on purpose.
  using CVantorBox::Create;
};
