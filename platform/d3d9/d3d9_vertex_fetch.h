// Reading a draw's vertices: the declaration's elements from the bound streams (or the UP draw's
// memory), per vertex or per instance, bounds-checked against each buffer.
#pragma once

#include "d3d9/d3d9_calls.h"
#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_shader_functions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class D3D9VertexFetch {
public:
    // userVertexBytes: how many bytes of userVertices the draw may read.
    D3D9VertexFetch(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userVertices,
                    size_t userVertexBytes);

    // Inputs a vertex has no bytes for (no buffer, past its end) read (0, 0, 0, 1).
    void Fetch(uint32_t vertex, uint32_t instance, D3D9VertexInput& in) const;
    // D3D9InstanceCount of the draw.
    uint32_t InstanceCount() const { return instances_; }

    // Most instances one draw makes: more would be a stream frequency nobody sets on purpose.
    static constexpr uint32_t MaxInstances = 1u << 12;

private:
    struct Element {
        const uint8_t* data;
        size_t size;
        size_t offset;
        UINT stride;
        BYTE type;
        uint8_t input;
        // 0: per vertex; otherwise the instance divisor.
        UINT divisor;
    };
    std::vector<Element> elements_;
    uint32_t instances_ = 1;
};

// Instances the draw makes: the indexed-data count of stream 0 for indexed draws, else 1.
uint32_t D3D9InstanceCount(const D3D9DrawCall& call, const D3D9DeviceState& state);

// The vertex number of each of a draw's references (indices plus the base vertex, or the vertices in
// order), D3D9NoVertex where an index lies past its buffer or the number leaves the 32-bit range.
constexpr uint32_t D3D9NoVertex = UINT32_MAX;
void D3D9VertexNumbers(const D3D9DrawCall& call, const D3D9DeviceState& state, const void* userIndices,
                       uint64_t references, std::vector<uint32_t>& numbers);
