// Letting go of what a render module holds of the raster layer: each holder is released and emptied.
#pragma once

class GMesh;
class GTexture;
class GVertexBuffer;
struct GPixelShader;
struct GVertexDeclaration;
struct GVertexShader;

// Render thread only: device objects are released there.
void ReleaseRasterObject(GVertexShader*& shader);
void ReleaseRasterObject(GPixelShader*& shader);
void ReleaseRasterObject(GVertexBuffer*& buffer);
void ReleaseRasterObject(GVertexDeclaration*& declaration);
// One use of the texture given back (counted under the texture manager's lock).
void ReleaseRasterObject(GTexture*& texture);
// One use of the mesh given back.
void ReleaseRasterObject(GMesh*& mesh);
