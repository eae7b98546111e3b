// One frame of the stand-in device as short text lines, so a test compares a frame with an expected
// listing: targets, clears, fills, shaders, stage bindings, scissors and draws, objects by name.
#pragma once

#include "d3d9/d3d9_calls.h"

#include <bit>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test {

// The names the listing gives to device objects (surfaces, textures, shaders); others show as "?"
// and null as "none".
class FrameNames {
public:
    void Add(const void* object, const std::string& name) {
        if (object) names_[object] = name;
    }
    std::string Of(const void* object) const {
        if (!object) return "none";
        const auto found = names_.find(object);
        return found == names_.end() ? "?" : found->second;
    }

private:
    std::map<const void*, std::string> names_;
};

// The calls a pass listing shows by default.
inline std::set<D3D9Call> PassCalls() {
    return {D3D9Call::SetRenderTarget, D3D9Call::SetDepthStencilSurface, D3D9Call::Clear,
            D3D9Call::ColorFill,       D3D9Call::SetPixelShader,         D3D9Call::SetTexture,
            D3D9Call::SetScissorRect,  D3D9Call::DrawPrimitive,          D3D9Call::DrawIndexedPrimitive,
            D3D9Call::DrawPrimitiveUP, D3D9Call::DrawIndexedPrimitiveUP};
}

inline std::string HexColour(uint32_t colour) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", colour);
    return text;
}

inline std::string FloatText(uint32_t bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(bits)));
    return text;
}

// One line per call: "target 0 HDR_Scene", "depth ShadowDepth", "clear colour 00000000 depth 1 stencil 1",
// "fill HDR_LumAcum0 ff000000", "shader hdr_downscale4x4", "stage 1 none", "scissor 1 1 341 193" or
// "scissor", "draw strip 2" (from memory) / "draw quad strip 2" (from a buffer), "state 168=8", "sampler 0
// 5=2", "constants ps 0 x16", anything else as its call text.
inline std::string FrameLine(const D3D9CallRecord& r, const FrameNames& names) {
    const uint32_t* a = r.arguments;
    switch (r.call) {
    case D3D9Call::SetRenderTarget:
        return "target " + std::to_string(a[0]) + " " + names.Of(r.object);
    case D3D9Call::SetDepthStencilSurface:
        return "depth " + names.Of(r.object);
    case D3D9Call::Clear: {
        std::string line = "clear";
        if (a[0] & 1) line += " colour " + HexColour(a[1]);
        if (a[0] & 2) line += " depth " + FloatText(a[2]);
        if (a[0] & 4) line += " stencil " + std::to_string(a[3]);
        return line;
    }
    case D3D9Call::ColorFill:
        return "fill " + names.Of(r.object) + " " + HexColour(a[0]);
    case D3D9Call::SetPixelShader:
        return "shader " + names.Of(r.object);
    case D3D9Call::SetTexture:
        return "stage " + std::to_string(a[0]) + " " + names.Of(r.object);
    case D3D9Call::SetScissorRect:
        if (r.argumentCount < 4) return "scissor";
        return "scissor " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) +
               " " + std::to_string(a[3]);
    case D3D9Call::DrawPrimitiveUP:
        return std::string("draw ") + (a[0] == 5 ? "strip " : "") + std::to_string(a[1]);
    case D3D9Call::DrawPrimitive:
        return std::string("draw quad ") + (a[0] == 5 ? "strip " : "") + std::to_string(a[2]);
    case D3D9Call::SetRenderState:
        return "state " + std::to_string(a[0]) + "=" + std::to_string(a[1]);
    case D3D9Call::SetSamplerState:
        return "sampler " + std::to_string(a[0]) + " " + std::to_string(a[1]) + "=" + std::to_string(a[2]);
    case D3D9Call::SetPixelShaderConstantF:
        return "constants ps " + std::to_string(a[0]) + " x" + std::to_string(a[1]);
    default:
        return D3D9CallText(r);
    }
}

inline std::vector<std::string> FrameListing(const D3D9FrameRecord& frame, const FrameNames& names,
                                             const std::set<D3D9Call>& shown = PassCalls()) {
    std::vector<std::string> lines;
    for (const D3D9CallRecord& record : frame.Calls())
        if (shown.contains(record.call)) lines.push_back(FrameLine(record, names));
    return lines;
}

// The lines from the first that starts with `from` up to (not including) the first after it that
// starts with `to` (to the end when `to` is empty or not found).
inline std::vector<std::string> ListingSection(const std::vector<std::string>& lines, const std::string& from,
                                               const std::string& to = "") {
    std::vector<std::string> section;
    bool in = false;
    for (const std::string& line : lines) {
        if (!in && line.rfind(from, 0) == 0)
            in = true;
        else if (in && !to.empty() && line.rfind(to, 0) == 0)
            break;
        if (in) section.push_back(line);
    }
    return section;
}

} // namespace test
