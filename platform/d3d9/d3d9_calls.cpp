// Names and text of recorded device calls, and the per-frame record.
#include "d3d9/d3d9_calls.h"

namespace {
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
static_assert(sizeof callNames / sizeof callNames[0] == D3D9CallCount);
} // namespace

const char* D3D9CallName(D3D9Call call) {
    const size_t index = static_cast<size_t>(call);
    return index < D3D9CallCount ? callNames[index] : "?";
}

std::string D3D9CallText(const D3D9CallRecord& record) {
    std::string text = D3D9CallName(record.call);
    text += '(';
    for (uint8_t i = 0; i < record.argumentCount && i < 4; ++i) {
        if (i) text += ',';
        text += std::to_string(record.arguments[i]);
    }
    text += ')';
    return text;
}

void D3D9FrameRecord::Add(const D3D9CallRecord& record, bool keepCall) {
    ++counts_[static_cast<size_t>(record.call)];
    if (keepCall && calls_.size() < MaxKeptCalls) calls_.push_back(record);
}

void D3D9FrameRecord::AddDraw(const D3D9DrawCall& draw) {
    if (draws_.size() < MaxKeptDraws) draws_.push_back(draw);
}

void D3D9FrameRecord::Clear() {
    counts_.fill(0);
    calls_.clear();
    draws_.clear();
}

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
