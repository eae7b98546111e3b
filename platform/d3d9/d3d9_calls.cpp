// Names and text of recorded device calls, and the per-frame record.
#include "d3d9/d3d9_calls.h"

#include <algorithm>

namespace {
// Indexed by the numeric value of D3D9Call, so the entries must follow the enum's order exactly:
// SetRenderState is value 6 and its name sits at index 6.
constexpr const char* callNames[] = {
    "TestCooperativeLevel",
    "Reset",
    "Present",
    "BeginScene",
    "EndScene",
    "Clear",
    "SetRenderState",
    "GetRenderState",
    "SetSamplerState",
    "GetSamplerState",
    "SetTextureStageState",
    "GetTextureStageState",
    "SetTexture",
    "SetStreamSource",
    "SetStreamSourceFreq",
    "SetIndices",
    "SetVertexDeclaration",
    "SetVertexShader",
    "SetPixelShader",
    "SetVertexShaderConstantF",
    "SetPixelShaderConstantF",
    "SetRenderTarget",
    "GetRenderTarget",
    "SetDepthStencilSurface",
    "GetDepthStencilSurface",
    "GetBackBuffer",
    "SetViewport",
    "SetScissorRect",
    "DrawPrimitive",
    "DrawIndexedPrimitive",
    "DrawPrimitiveUP",
    "DrawIndexedPrimitiveUP",
    "CreateTexture",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
    "CreateVertexDeclaration",
    "CreateVertexShader",
    "CreatePixelShader",
    "CreateDepthStencilSurface",
    "CreateOffscreenPlainSurface",
    "CreateRenderTarget",
    "CreateQuery",
    "UpdateSurface",
    "GetRenderTargetData",
    "GetFrontBufferData",
    "ColorFill",
    "SetCursorProperties",
    "ShowCursor",
    "SetCursorPosition",
    "GetAvailableTextureMem",
};
// Catches an entry added to only one of the two lists, but not two names swapped: the order has to
// be kept by hand.
static_assert(sizeof callNames / sizeof callNames[0] == D3D9CallCount);
} // namespace

// Count itself, or a value cast from outside the enum, gives "?" instead of reading past the
// table.
const char* D3D9CallName(D3D9Call call) {
    const size_t index = static_cast<size_t>(call);
    return index < D3D9CallCount ? callNames[index] : "?";
}

std::string D3D9CallText(const D3D9CallRecord& record) {
    std::string text = D3D9CallName(record.call);
    text += '(';
    // The second bound keeps the loop inside the record's four-element array whatever
    // argumentCount says.
    for (uint8_t i = 0; i < record.argumentCount && i < 4; ++i) {
        if (i) text += ',';
        // Floats were stored as their bits, so 1.0f prints as 1065353216.
        text += std::to_string(record.arguments[i]);
    }
    text += ')';
    return text;
}

void D3D9FrameRecord::Add(const D3D9CallRecord& record, bool keepCall) {
    // Counting comes before the bound is tested, so the totals stay complete when the call itself
    // is not kept.
    Count(record.call);
    if (keepCall && calls_.size() < MaxKeptCalls) calls_.push_back(record);
}

void D3D9FrameRecord::AddDraw(const D3D9DrawCall& draw) {
    if (draw.noShader) ++noShaderDraws_;
    if (draws_.size() < MaxKeptDraws) draws_.push_back(draw);
}

void D3D9FrameRecord::AddConstants(bool pixel, UINT start, const float* data, UINT count) {
    const size_t floats = size_t{count} * 4;
    // An upload that does not fit is dropped whole, never cut short; a smaller one after it may
    // still fit.
    if (constantData_.size() + floats > MaxKeptConstantFloats) return;
    // The offset is the data's size before the append, so this must precede the insert. An offset,
    // unlike a pointer, stays valid when the vector reallocates.
    uploads_.push_back({pixel, start, count, constantData_.size()});
    constantData_.insert(constantData_.end(), data, data + floats);
}

void D3D9FrameRecord::Clear() {
    counts_.fill(0);
    noShaderDraws_ = 0;
    calls_.clear();
    draws_.clear();
    uploads_.clear();
    constantData_.clear();
}

// Replays the uploads in order, so a later one overwrites an earlier one on the same register.
std::vector<D3D9Register> D3D9FrameRecord::RegistersAt(const D3D9DrawCall& draw, bool pixel) const {
    std::vector<D3D9Register> registers(pixel ? 224 : 256, D3D9Register{});
    // The draw's count covers vertex and pixel uploads together, so the other kind is skipped
    // inside the loop, not left out of the count.
    for (size_t u = 0; u < draw.constantUploads && u < uploads_.size(); ++u) {
        const D3D9ConstantUpload& upload = uploads_[u];
        if (upload.pixel != pixel) continue;
        // Registers past the end are ignored: a vertex upload of 4 from register 254 fills 254 and
        // 255 only.
        for (UINT k = 0; k < upload.count && upload.start + k < registers.size(); ++k)
            std::copy_n(&constantData_[upload.offset + size_t{k} * 4], 4,
                        registers[upload.start + k].begin());
    }
    return registers;
}

// Covers kept calls only, so there can be fewer texts than the counts say.
std::vector<std::string> D3D9FrameRecord::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(calls_.size());
    for (const D3D9CallRecord& record : calls_)
        texts.push_back(D3D9CallText(record));
    return texts;
}

std::vector<std::string> D3D9FrameRecord::Texts(D3D9Call only) const {
    std::vector<std::string> texts;
    for (const D3D9CallRecord& record : calls_)
        if (record.call == only) texts.push_back(D3D9CallText(record));
    return texts;
}

// Ten triangles read 30 vertices as a list but 12 as a strip or fan, where each triangle after the
// first adds one. Zero primitives still give 1 for a line strip and 2 for a triangle strip or fan.
uint64_t D3D9VertexReferences(D3DPRIMITIVETYPE type, uint64_t primitives) {
    switch (type) {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return 2 * primitives;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * primitives;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}
