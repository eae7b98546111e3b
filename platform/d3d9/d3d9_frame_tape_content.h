// A frame tape read back: the objects made on the device and the calls in order (internal to the
// stand-in; d3d9_frame_tape_load.cpp reads it, d3d9_frame_tape_replay.cpp draws it).
#pragma once

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_frame_tape.h"
#include "d3d9/d3d9_frame_tape_format.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

struct D3D9FrameTape::Content {
    struct Event {
        d3d9tape::Kind kind{};
        D3D9DrawCall call{};
        D3D9DeviceState state{};
        std::vector<uint8_t> userVertices, userIndices, rects;
        DWORD flags = 0, stencil = 0;
        D3DCOLOR colour = 0;
        float z = 0;
        IDirect3DSurface9* surface = nullptr;
    };

    ~Content() {
        for (IUnknown* object : owned)
            object->Release();
    }

    template <class T> T* Find(uint32_t number) const {
        const auto found = objects.find(number);
        return found == objects.end() ? nullptr : dynamic_cast<T*>(found->second);
    }
    // The taped state with the loaded objects in place of their numbers; false when one is missing or
    // of another sort.
    bool Resolve(D3D9DeviceState& state) const {
        bool ok = true;
        auto resolve = [&](auto& field) {
            using T = std::remove_pointer_t<std::remove_reference_t<decltype(field)>>;
            const uint32_t number = d3d9tape::NumberOf(field);
            field = number ? Find<T>(number) : nullptr;
            ok = ok && (field || !number);
        };
        d3d9tape::EachObject(state, resolve);
        return ok;
    }
    void Keep(uint32_t number, IUnknown* object, bool own) {
        objects[number] = object;
        if (own) owned.push_back(object);
    }

    // Reads the records after the header; the first fault found, empty when there is none.
    std::string Load(d3d9tape::Reader& in, IDirect3DDevice9& device);

    std::map<uint32_t, IUnknown*> objects;
    std::vector<IUnknown*> owned;
    std::vector<Event> events;
    // Bytes of the render targets and depth surfaces the tape made (their pixels are not in the file).
    uint64_t surfaceBytes = 0;

private:
    std::string LoadObject(d3d9tape::Kind kind, d3d9tape::Reader& in, IDirect3DDevice9& device);
    std::string LoadSurface(d3d9tape::Reader& in, IDirect3DDevice9& device);
    std::string LoadTexture(d3d9tape::Reader& in, IDirect3DDevice9& device);
    std::string LoadBuffer(d3d9tape::Kind kind, d3d9tape::Reader& in, IDirect3DDevice9& device);
    std::string LoadCode(d3d9tape::Kind kind, d3d9tape::Reader& in, IDirect3DDevice9& device);
    std::string LoadCall(d3d9tape::Kind kind, d3d9tape::Reader& in, Event& event) const;
};
