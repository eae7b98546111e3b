// The layout of a frame tape's file, shared by its writer and its reader (internal to the stand-in).
//
// The file: "QMTAPE01", the back buffer's width, height and format, then records in call order, each a
// kind byte and its fields. An object is written the first time a call uses it (a buffer again whenever
// its bytes changed since it was last written) under a number from 1; calls name objects by number, 0
// for none. A draw's or clear's state is D3D9DeviceState with each bound object's number in place of
// its pointer.
#pragma once

#include "d3d9/d3d9_calls.h"
#include "d3d9/d3d9_device_state.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace d3d9tape {

constexpr char Magic[8] = {'Q', 'M', 'T', 'A', 'P', 'E', '0', '1'};

enum class Kind : uint8_t { Texture = 1, Surface, VertexBuffer, IndexBuffer, Declaration, VertexShader, PixelShader, Clear, Fill, Draw };
enum class SurfaceSort : uint8_t { BackBuffer, AutoDepthStencil, TextureLevel, RenderTarget, DepthStencil };

static_assert(std::is_trivially_copyable_v<D3D9DeviceState>);

// A pointer field of a taped state holds its object's number.
template <class T> T* AsNumber(uint32_t number) { return reinterpret_cast<T*>(static_cast<uintptr_t>(number)); }
template <class T> uint32_t NumberOf(T* field) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(field)); }

// Every object field of a state, for taping (pointer to number) and loading (number to pointer).
template <class State, class F> void EachObject(State& state, F&& f) {
    for (auto& texture : state.textures) f(texture);
    for (auto& stream : state.streams) f(stream.buffer);
    f(state.indices);
    f(state.declaration);
    f(state.vertexShader);
    f(state.pixelShader);
    for (auto& target : state.renderTargets) f(target);
    f(state.depthStencil);
}

class Writer {
public:
    template <class T> void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        PutBytes(&value, sizeof value);
    }
    void PutBytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + size);
    }
    void PutBlock(const void* data, size_t size) {
        Put<uint64_t>(size);
        PutBytes(data, size);
    }
    // A draw's call fields (its objects go with its state).
    void PutCall(const D3D9DrawCall& call) {
        Put(call.call);
        Put(call.type);
        Put(call.baseVertex);
        Put(call.minIndex);
        Put(call.vertexCount);
        Put(call.startIndex);
        Put(call.primitiveCount);
        Put(call.userStride);
        Put(call.userIndexFormat);
    }
    const std::vector<uint8_t>& Bytes() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

class Reader {
public:
    explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    template <class T> T Get() {
        T value{};
        if (Take(sizeof value)) std::memcpy(&value, bytes_.data() + at_ - sizeof value, sizeof value);
        return value;
    }
    // A block's bytes; empty (and the reader failed) when the file ends first.
    std::vector<uint8_t> GetBlock() {
        const auto size = Get<uint64_t>();
        if (!ok_ || size > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::vector<uint8_t> block(bytes_.begin() + static_cast<ptrdiff_t>(at_),
                                   bytes_.begin() + static_cast<ptrdiff_t>(at_ + size));
        at_ += size;
        return block;
    }
    void GetCall(D3D9DrawCall& call) {
        call.call = Get<D3D9Call>();
        call.type = Get<D3DPRIMITIVETYPE>();
        call.baseVertex = Get<INT>();
        call.minIndex = Get<UINT>();
        call.vertexCount = Get<UINT>();
        call.startIndex = Get<UINT>();
        call.primitiveCount = Get<UINT>();
        call.userStride = Get<UINT>();
        call.userIndexFormat = Get<D3DFORMAT>();
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }
    // How many bytes were read.
    size_t At() const { return at_; }

private:
    bool Take(size_t size) {
        if (!ok_ || size > bytes_.size() - at_) return ok_ = false;
        at_ += size;
        return true;
    }
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

} // namespace d3d9tape
