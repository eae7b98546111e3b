// Writes the adapter's capabilities, one per line, in a fixed order of groups.
#include "raster/raster_caps.h"

#include "base/best_effort_file.h"
#include "raster/raster_state.h"
#include "stx/lout.h"

#include <initializer_list>

namespace {

// The suffix leaves out the group's prefix, so one table can serve several capability fields.
struct Flag {
    const char* suffix;
    DWORD bit;
};

using Flags = std::initializer_list<Flag>;

// Each flag line: prefix + suffix, a blank, "Yes" when the bit is set in the field.
void WriteFlags(stx::lout& out, const char* prefix, DWORD field, Flags flags) {
    // Lines follow the order of the table. With prefix "D3DPZCMPCAPS_" and suffix "EQUAL" the line
    // reads "D3DPZCMPCAPS_EQUAL Yes" or "D3DPZCMPCAPS_EQUAL No". One shared bit is enough for
    // "Yes", which matters for entries that are masks of several bits. Bits without an entry in
    // the table leave no trace in the file.
    for (const Flag& flag : flags)
        out << prefix << flag.suffix << ' ' << ((field & flag.bit) ? "Yes" : "No") << std::endl;
}

// Prints in decimal, including values that are packed bit fields, such as the shader versions.
void WriteNumber(stx::lout& out, const char* label, DWORD value) {
    out << label << ' ' << value << std::endl;
}

// Kept apart from WriteNumber because converting to DWORD would drop fractions and could not hold
// negative values.
void WriteFloat(stx::lout& out, const char* label, float value) {
    out << label << ' ' << value << std::endl;
}

// Used for both the depth and the alpha comparisons. An initializer_list does not own its
// elements; these stay alive because the list is a namespace-scope object. A list built inside a
// function and returned from it would dangle.
const Flags compareFlags = {
    {"ALWAYS", D3DPCMPCAPS_ALWAYS},   {"EQUAL", D3DPCMPCAPS_EQUAL},
    {"GREATER", D3DPCMPCAPS_GREATER}, {"GREATEREQUAL", D3DPCMPCAPS_GREATEREQUAL},
    {"LESS", D3DPCMPCAPS_LESS},       {"LESSEQUAL", D3DPCMPCAPS_LESSEQUAL},
    {"NEVER", D3DPCMPCAPS_NEVER},     {"NOTEQUAL", D3DPCMPCAPS_NOTEQUAL},
};

// Used for both the source and the destination blend factors, whose fields share the same bits.
const Flags blendFlags = {
    {"BOTHINVSRCALPHA", D3DPBLENDCAPS_BOTHINVSRCALPHA},
    {"BOTHSRCALPHA", D3DPBLENDCAPS_BOTHSRCALPHA},
    {"DESTALPHA", D3DPBLENDCAPS_DESTALPHA},
    {"DESTCOLOR", D3DPBLENDCAPS_DESTCOLOR},
    {"INVDESTALPHA", D3DPBLENDCAPS_INVDESTALPHA},
    {"INVDESTCOLOR", D3DPBLENDCAPS_INVDESTCOLOR},
    {"INVSRCALPHA", D3DPBLENDCAPS_INVSRCALPHA},
    {"INVSRCCOLOR", D3DPBLENDCAPS_INVSRCCOLOR},
    {"ONE", D3DPBLENDCAPS_ONE},
    {"SRCALPHA", D3DPBLENDCAPS_SRCALPHA},
    {"SRCALPHASAT", D3DPBLENDCAPS_SRCALPHASAT},
    {"SRCCOLOR", D3DPBLENDCAPS_SRCCOLOR},
    {"ZERO", D3DPBLENDCAPS_ZERO},
};

// Used for plain, cube and volume textures. The rows run through magnification, minification and
// mip filters.
const Flags filterFlags = {
    {"MAGFPOINT", D3DPTFILTERCAPS_MAGFPOINT},
    {"MAGFLINEAR", D3DPTFILTERCAPS_MAGFLINEAR},
    {"MAGFANISOTROPIC", D3DPTFILTERCAPS_MAGFANISOTROPIC},
    {"MINFPOINT", D3DPTFILTERCAPS_MINFPOINT},
    {"MINFLINEAR", D3DPTFILTERCAPS_MINFLINEAR},
    {"MINFANISOTROPIC", D3DPTFILTERCAPS_MINFANISOTROPIC},
    {"MIPFPOINT", D3DPTFILTERCAPS_MIPFPOINT},
    {"MIPFLINEAR", D3DPTFILTERCAPS_MIPFLINEAR},
};

// Used for plain and volume textures; there is no separate address field for cube textures.
const Flags addressFlags = {
    {"BORDER", D3DPTADDRESSCAPS_BORDER},
    {"CLAMP", D3DPTADDRESSCAPS_CLAMP},
    {"INDEPENDENTUV", D3DPTADDRESSCAPS_INDEPENDENTUV},
    {"MIRROR", D3DPTADDRESSCAPS_MIRROR},
    {"MIRRORONCE", D3DPTADDRESSCAPS_MIRRORONCE},
    {"WRAP", D3DPTADDRESSCAPS_WRAP},
};

// The order of the calls is the order of the file, and the header states its length. A flag group
// adds one line per row and a number adds one line, so adding or removing a row changes the total
// of 237. The shared tables count once per use: the 13 blend rows give 26 lines.
void WriteCapsLines(stx::lout& out, const D3DCAPS9& c) {
    // Written directly because this label is joined to its value by "=" and not by a blank.
    out << "NumSimultaneousRTs=" << c.NumSimultaneousRTs << std::endl;
    // A list written in the call lives until the call returns, which is long enough because
    // WriteFlags does not keep it.
    WriteFlags(out, "D3DCAPS_", c.Caps, {{"READ_SCANLINE", D3DCAPS_READ_SCANLINE}});
    WriteFlags(out, "D3DCAPS2_", c.Caps2,
               {{"CANCALIBRATEGAMMA", D3DCAPS2_CANCALIBRATEGAMMA},
                {"CANMANAGERESOURCE", D3DCAPS2_CANMANAGERESOURCE},
                {"DYNAMICTEXTURES", D3DCAPS2_DYNAMICTEXTURES},
                {"FULLSCREENGAMMA", D3DCAPS2_FULLSCREENGAMMA}});
    WriteFlags(out, "D3DCAPS3_", c.Caps3,
               {{"ALPHA_FULLSCREEN_FLIP_OR_DISCARD", D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD}});
    // IMMEDIATE is the top bit of the field, so the test relies on DWORD being unsigned. The
    // default interval is zero and could never test as set, so it has no row.
    WriteFlags(out, "D3DPRESENT_INTERVAL_", c.PresentationIntervals,
               {{"IMMEDIATE", D3DPRESENT_INTERVAL_IMMEDIATE},
                {"ONE", D3DPRESENT_INTERVAL_ONE},
                {"TWO", D3DPRESENT_INTERVAL_TWO},
                {"THREE", D3DPRESENT_INTERVAL_THREE},
                {"FOUR", D3DPRESENT_INTERVAL_FOUR}});
    WriteFlags(out, "D3DCURSORCAPS_", c.CursorCaps,
               {{"COLOR", D3DCURSORCAPS_COLOR}, {"LOWRES", D3DCURSORCAPS_LOWRES}});
    // HWTRANSFORMANDLIGHT shows whether the adapter can process vertices in hardware, and
    // PUREDEVICE whether it supports a pure device.
    WriteFlags(out, "D3DDEVCAPS_", c.DevCaps,
               {{"CANBLTSYSTONONLOCAL", D3DDEVCAPS_CANBLTSYSTONONLOCAL},
                {"CANRENDERAFTERFLIP", D3DDEVCAPS_CANRENDERAFTERFLIP},
                {"DRAWPRIMITIVES2", D3DDEVCAPS_DRAWPRIMITIVES2},
                {"DRAWPRIMITIVES2EX", D3DDEVCAPS_DRAWPRIMITIVES2EX},
                {"DRAWPRIMTLVERTEX", D3DDEVCAPS_DRAWPRIMTLVERTEX},
                {"EXECUTESYSTEMMEMORY", D3DDEVCAPS_EXECUTESYSTEMMEMORY},
                {"EXECUTEVIDEOMEMORY", D3DDEVCAPS_EXECUTEVIDEOMEMORY},
                {"HWRASTERIZATION", D3DDEVCAPS_HWRASTERIZATION},
                {"HWTRANSFORMANDLIGHT", D3DDEVCAPS_HWTRANSFORMANDLIGHT},
                {"NPATCHES", D3DDEVCAPS_NPATCHES},
                {"PUREDEVICE", D3DDEVCAPS_PUREDEVICE},
                {"QUINTICRTPATCHES", D3DDEVCAPS_QUINTICRTPATCHES},
                {"RTPATCHES", D3DDEVCAPS_RTPATCHES},
                {"RTPATCHHANDLEZERO", D3DDEVCAPS_RTPATCHHANDLEZERO},
                {"SEPARATETEXTUREMEMORIES", D3DDEVCAPS_SEPARATETEXTUREMEMORIES},
                {"TEXTURENONLOCALVIDMEM", D3DDEVCAPS_TEXTURENONLOCALVIDMEM},
                {"TEXTURESYSTEMMEMORY", D3DDEVCAPS_TEXTURESYSTEMMEMORY},
                {"TEXTUREVIDEOMEMORY", D3DDEVCAPS_TEXTUREVIDEOMEMORY},
                {"TLVERTEXSYSTEMMEMORY", D3DDEVCAPS_TLVERTEXSYSTEMMEMORY},
                {"TLVERTEXVIDEOMEMORY", D3DDEVCAPS_TLVERTEXVIDEOMEMORY}});
    // Only these ten bits are reported; a newly needed capability must get its own row to show up.
    WriteFlags(out, "D3DPMISCCAPS_", c.PrimitiveMiscCaps,
               {{"MASKZ", D3DPMISCCAPS_MASKZ},
                {"CULLNONE", D3DPMISCCAPS_CULLNONE},
                {"CULLCW", D3DPMISCCAPS_CULLCW},
                {"CULLCCW", D3DPMISCCAPS_CULLCCW},
                {"COLORWRITEENABLE", D3DPMISCCAPS_COLORWRITEENABLE},
                {"CLIPPLANESCALEDPOINTS", D3DPMISCCAPS_CLIPPLANESCALEDPOINTS},
                {"CLIPTLVERTS", D3DPMISCCAPS_CLIPTLVERTS},
                {"TSSARGTEMP", D3DPMISCCAPS_TSSARGTEMP},
                {"BLENDOP", D3DPMISCCAPS_BLENDOP},
                {"NULLREFERENCE", D3DPMISCCAPS_NULLREFERENCE}});
    // WFOG and ZFOG tell which depth value fog can be based on; FOGTABLE and FOGVERTEX tell
    // whether it is worked out per pixel or per vertex.
    WriteFlags(out, "D3DPRASTERCAPS_", c.RasterCaps,
               {{"ANISOTROPY", D3DPRASTERCAPS_ANISOTROPY},
                {"COLORPERSPECTIVE", D3DPRASTERCAPS_COLORPERSPECTIVE},
                {"DITHER", D3DPRASTERCAPS_DITHER},
                {"FOGRANGE", D3DPRASTERCAPS_FOGRANGE},
                {"FOGTABLE", D3DPRASTERCAPS_FOGTABLE},
                {"FOGVERTEX", D3DPRASTERCAPS_FOGVERTEX},
                {"MIPMAPLODBIAS", D3DPRASTERCAPS_MIPMAPLODBIAS},
                {"WBUFFER", D3DPRASTERCAPS_WBUFFER},
                {"WFOG", D3DPRASTERCAPS_WFOG},
                {"ZBUFFERLESSHSR", D3DPRASTERCAPS_ZBUFFERLESSHSR},
                {"ZFOG", D3DPRASTERCAPS_ZFOG},
                {"ZTEST", D3DPRASTERCAPS_ZTEST}});
    // This call and the alpha one below share a table, so only the prefix tells their lines apart.
    WriteFlags(out, "D3DPZCMPCAPS_", c.ZCmpCaps, compareFlags);
    // The prefixes for source and destination exist only in the output; the bits themselves are
    // the D3DPBLENDCAPS_ constants.
    WriteFlags(out, "D3DPSBLENDCAPS_", c.SrcBlendCaps, blendFlags);
    WriteFlags(out, "D3DPDBLENDCAPS_", c.DestBlendCaps, blendFlags);
    WriteFlags(out, "D3DPACMPCAPS_", c.AlphaCmpCaps, compareFlags);
    WriteFlags(out, "D3DPSHADECAPS_", c.ShadeCaps,
               {{"ALPHAGOURAUDBLEND", D3DPSHADECAPS_ALPHAGOURAUDBLEND},
                {"COLORGOURAUDRGB", D3DPSHADECAPS_COLORGOURAUDRGB},
                {"FOGGOURAUD", D3DPSHADECAPS_FOGGOURAUD},
                {"SPECULARGOURAUDRGB", D3DPSHADECAPS_SPECULARGOURAUDRGB}});
    // Some rows name a limit, so "Yes" is not always good news: POW2, CUBEMAP_POW2, VOLUMEMAP_POW2
    // and SQUAREONLY restrict the sizes. POW2 and NONPOW2CONDITIONAL must be read together: both
    // set means that other sizes work under conditions, and POW2 clear means that they work
    // freely.
    WriteFlags(out, "D3DPTEXTURECAPS_", c.TextureCaps,
               {{"ALPHA", D3DPTEXTURECAPS_ALPHA},
                {"ALPHAPALETTE", D3DPTEXTURECAPS_ALPHAPALETTE},
                {"CUBEMAP", D3DPTEXTURECAPS_CUBEMAP},
                {"CUBEMAP_POW2", D3DPTEXTURECAPS_CUBEMAP_POW2},
                {"MIPCUBEMAP", D3DPTEXTURECAPS_MIPCUBEMAP},
                {"MIPMAP", D3DPTEXTURECAPS_MIPMAP},
                {"MIPVOLUMEMAP", D3DPTEXTURECAPS_MIPVOLUMEMAP},
                {"NONPOW2CONDITIONAL", D3DPTEXTURECAPS_NONPOW2CONDITIONAL},
                {"PERSPECTIVE", D3DPTEXTURECAPS_PERSPECTIVE},
                {"POW2", D3DPTEXTURECAPS_POW2},
                {"PROJECTED", D3DPTEXTURECAPS_PROJECTED},
                {"SQUAREONLY", D3DPTEXTURECAPS_SQUAREONLY},
                {"TEXREPEATNOTSCALEDBYSIZE", D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE},
                {"VOLUMEMAP", D3DPTEXTURECAPS_VOLUMEMAP},
                {"VOLUMEMAP_POW2", D3DPTEXTURECAPS_VOLUMEMAP_POW2}});
    // One table and three fields: 24 lines that differ in prefix only, for plain, cube and volume
    // textures.
    WriteFlags(out, "D3DPTFILTERCAPS_", c.TextureFilterCaps, filterFlags);
    WriteFlags(out, "D3DCTFILTERCAPS_", c.CubeTextureFilterCaps, filterFlags);
    WriteFlags(out, "D3DVTFILTERCAPS_", c.VolumeTextureFilterCaps, filterFlags);
    // Two fields of six rows each give 12 lines.
    WriteFlags(out, "D3DPTADDRESSCAPS_", c.TextureAddressCaps, addressFlags);
    WriteFlags(out, "D3DVTADDRESSCAPS_", c.VolumeTextureAddressCaps, addressFlags);
    // These describe line drawing only; the triangle counterparts are in the groups above.
    WriteFlags(out, "D3DLINECAPS_", c.LineCaps,
               {{"ALPHACMP", D3DLINECAPS_ALPHACMP},
                {"BLEND", D3DLINECAPS_BLEND},
                {"FOG", D3DLINECAPS_FOG},
                {"TEXTURE", D3DLINECAPS_TEXTURE},
                {"ZTEST", D3DLINECAPS_ZTEST}});
    // From here on limits are mixed with flag groups. A limit prints its value as it stands, so a
    // zero appears as 0.
    WriteNumber(out, "MaxTextureWidth", c.MaxTextureWidth);
    WriteNumber(out, "MaxTextureHeight", c.MaxTextureHeight);
    WriteNumber(out, "MaxVolumeExtent", c.MaxVolumeExtent);
    WriteNumber(out, "MaxTextureRepeat", c.MaxTextureRepeat);
    WriteNumber(out, "MaxTextureAspectRatio", c.MaxTextureAspectRatio);
    WriteNumber(out, "MaxAnisotropy", c.MaxAnisotropy);
    WriteFloat(out, "MaxVertexW", c.MaxVertexW);
    // The guard band edges are screen coordinates, and left and top can be negative, so they must
    // go through WriteFloat.
    WriteFloat(out, "GuardBandLeft", c.GuardBandLeft);
    WriteFloat(out, "GuardBandTop", c.GuardBandTop);
    WriteFloat(out, "GuardBandRight", c.GuardBandRight);
    WriteFloat(out, "GuardBandBottom", c.GuardBandBottom);
    WriteFloat(out, "ExtentsAdjust", c.ExtentsAdjust);
    // INCRSAT and DECRSAT stop at the ends of the stencil range, while INCR and DECR wrap around.
    WriteFlags(out, "D3DSTENCILCAPS_", c.StencilCaps,
               {{"KEEP", D3DSTENCILCAPS_KEEP},
                {"ZERO", D3DSTENCILCAPS_ZERO},
                {"REPLACE", D3DSTENCILCAPS_REPLACE},
                {"INCRSAT", D3DSTENCILCAPS_INCRSAT},
                {"DECRSAT", D3DSTENCILCAPS_DECRSAT},
                {"INVERT", D3DSTENCILCAPS_INVERT},
                {"INCR", D3DSTENCILCAPS_INCR},
                {"DECR", D3DSTENCILCAPS_DECR}});
    // TEXCOORDCOUNTMASK covers a whole number and not a single bit. A device that reports 8
    // texture coordinate sets prints "Yes", and the 8 itself is not shown.
    WriteFlags(out, "D3DFVFCAPS_", c.FVFCaps,
               {{"DONOTSTRIPELEMENTS", D3DFVFCAPS_DONOTSTRIPELEMENTS},
                {"PSIZE", D3DFVFCAPS_PSIZE},
                {"TEXCOORDCOUNTMASK", D3DFVFCAPS_TEXCOORDCOUNTMASK}});
    // The longest group, 26 rows. These operations belong to the fixed-function texture stages and
    // say nothing about pixel shaders.
    WriteFlags(out, "D3DTEXOPCAPS_", c.TextureOpCaps,
               {{"ADD", D3DTEXOPCAPS_ADD},
                {"ADDSIGNED", D3DTEXOPCAPS_ADDSIGNED},
                {"ADDSIGNED2X", D3DTEXOPCAPS_ADDSIGNED2X},
                {"ADDSMOOTH", D3DTEXOPCAPS_ADDSMOOTH},
                {"BLENDCURRENTALPHA", D3DTEXOPCAPS_BLENDCURRENTALPHA},
                {"BLENDDIFFUSEALPHA", D3DTEXOPCAPS_BLENDDIFFUSEALPHA},
                {"BLENDFACTORALPHA", D3DTEXOPCAPS_BLENDFACTORALPHA},
                {"BLENDTEXTUREALPHA", D3DTEXOPCAPS_BLENDTEXTUREALPHA},
                {"BLENDTEXTUREALPHAPM", D3DTEXOPCAPS_BLENDTEXTUREALPHAPM},
                {"BUMPENVMAP", D3DTEXOPCAPS_BUMPENVMAP},
                {"BUMPENVMAPLUMINANCE", D3DTEXOPCAPS_BUMPENVMAPLUMINANCE},
                {"DISABLE", D3DTEXOPCAPS_DISABLE},
                {"DOTPRODUCT3", D3DTEXOPCAPS_DOTPRODUCT3},
                {"LERP", D3DTEXOPCAPS_LERP},
                {"MODULATE", D3DTEXOPCAPS_MODULATE},
                {"MODULATE2X", D3DTEXOPCAPS_MODULATE2X},
                {"MODULATE4X", D3DTEXOPCAPS_MODULATE4X},
                {"MODULATEALPHA_ADDCOLOR", D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR},
                {"MODULATECOLOR_ADDALPHA", D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA},
                {"MODULATEINVALPHA_ADDCOLOR", D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR},
                {"MODULATEINVCOLOR_ADDALPHA", D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA},
                {"MULTIPLYADD", D3DTEXOPCAPS_MULTIPLYADD},
                {"PREMODULATE", D3DTEXOPCAPS_PREMODULATE},
                {"SELECTARG1", D3DTEXOPCAPS_SELECTARG1},
                {"SELECTARG2", D3DTEXOPCAPS_SELECTARG2},
                {"SUBTRACT", D3DTEXOPCAPS_SUBTRACT}});
    // Some labels from here on contain blanks, so a reader of the file must take the value after
    // the last blank.
    WriteNumber(out, "Max Texture Blend Stages", c.MaxTextureBlendStages);
    WriteNumber(out, "Max Simultaneous Textures", c.MaxSimultaneousTextures);
    // Fixed-function vertex processing only; vertex shaders are covered by the version and
    // constant lines below.
    WriteFlags(out, "D3DVTXPCAPS_", c.VertexProcessingCaps,
               {{"DIRECTIONALLIGHTS", D3DVTXPCAPS_DIRECTIONALLIGHTS},
                {"LOCALVIEWER", D3DVTXPCAPS_LOCALVIEWER},
                {"MATERIALSOURCE7", D3DVTXPCAPS_MATERIALSOURCE7},
                {"POSITIONALLIGHTS", D3DVTXPCAPS_POSITIONALLIGHTS},
                {"TEXGEN", D3DVTXPCAPS_TEXGEN},
                {"TWEENING", D3DVTXPCAPS_TWEENING}});
    WriteNumber(out, "MaxActiveLights", c.MaxActiveLights);
    WriteNumber(out, "MaxUserClipPlanes", c.MaxUserClipPlanes);
    WriteNumber(out, "MaxVertexBlendMatrices", c.MaxVertexBlendMatrices);
    WriteNumber(out, "MaxVertexBlendMatrixIndex", c.MaxVertexBlendMatrixIndex);
    // A float among whole numbers, so it needs WriteFloat to keep its fraction.
    WriteFloat(out, "MaxPointSize", c.MaxPointSize);
    WriteNumber(out, "MaxPrimitiveCount", c.MaxPrimitiveCount);
    WriteNumber(out, "MaxVertexIndex", c.MaxVertexIndex);
    WriteNumber(out, "MaxStreams", c.MaxStreams);
    WriteNumber(out, "MaxStreamStride", c.MaxStreamStride);
    // The version is packed with a marker in the high word, the major number in bits 8-15 and the
    // minor in bits 0-7. Vertex shader 3.0 is 0xFFFE0300 and prints as 4294836992.
    WriteNumber(out, "VertexShader Version", c.VertexShaderVersion);
    WriteNumber(out, "VertexShader Constant Count", c.MaxVertexShaderConst);
    // Packed the same way with another marker: pixel shader 3.0 is 0xFFFF0300 and prints as
    // 4294902528.
    WriteNumber(out, "PixelShader Version", c.PixelShaderVersion);
    // Applies to pixel shader 1.x arithmetic only, as the field name says.
    WriteFloat(out, "Maximum Pixel Shader Value", c.PixelShader1xMaxValue);
    // The last group: vertex element types beyond the plain float ones. UBYTE4 is the type the
    // skinned mesh layouts use for their blend indices.
    WriteFlags(out, "D3DDTCAPS_", c.DeclTypes,
               {{"UBYTE4", D3DDTCAPS_UBYTE4},
                {"SHORT2N", D3DDTCAPS_SHORT2N},
                {"SHORT4N", D3DDTCAPS_SHORT4N},
                {"USHORT2N", D3DDTCAPS_USHORT2N},
                {"USHORT4N", D3DDTCAPS_USHORT4N},
                {"UDEC3", D3DDTCAPS_UDEC3},
                {"DEC3N", D3DDTCAPS_DEC3N},
                {"FLOAT16_2", D3DDTCAPS_FLOAT16_2},
                {"FLOAT16_4", D3DDTCAPS_FLOAT16_4}});
}

} // namespace

// Needs the Direct3D object, which is used without a null test, but no device. The capabilities
// stay in the raster state for later decisions, and the file is written from that copy.
void RasterWriteCaps() {
    RasterState& r = Raster();
    // Cleared first so that a failed read cannot leave values from an earlier call.
    r.deviceCaps = {};
    // The result is not tested: a failed read leaves every capability zero, and set-up then stops
    // for want of vertex shader 2.0.
    r.direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &r.deviceCaps);
    // The file only reports the hardware; set-up needs the capabilities, not the file.
    WriteFileBestEffort(GraphicsCapsFile, [&] {
        // The stream is made inside the callback so that opening it is covered by
        // WriteFileBestEffort as well as writing. The capabilities are stored by then, so a
        // failure here costs only the file.
        stx::lout out(GraphicsCapsFile);
        WriteCapsLines(out, r.deviceCaps);
    });
}
