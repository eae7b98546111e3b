// ReadTextureInfo: a picture as scripts write it: a texture, then the whole image, a rectangle or a
// quadrilateral chosen by the types of elements [2] and [6].
#include "bindings/script_binding_helpers.h"
#include "gui/gui_script_types.h"
#include "gui/texture_info.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/state.h"
#include "script/table.h"

namespace {

bool NilOrBoolean(LuaValue value) {
    return value.IsNil() || value.tag == LuaTagBoolean;
}

// Element [1]: a texture value gives its texture, any other value is read as a texture name; the
// record ends up holding exactly one use of the new texture and none of the old.
void ReadTexture(LuaState& state, int index, TextureInfo& record) {
    if (state.Type(index) == gui_class_tags.texture) {
        // A texture value holds no use; one whose producer gave it up no longer resolves.
        record.SetTexture(static_cast<GTexture*>(
            const_cast<void*>(LuaToEngineValue(state, index, gui_class_tags.texture))));
        return;
    }
    const std::string name = state.ToString(index);
    // The manager's lookup hands out the use the record keeps.
    record.AdoptTexture(name.empty() || !raster.exists() ? nullptr : Raster().textureManager.Get(name));
}

} // namespace

void ReadTextureInfo(LuaState& state, int index, TextureInfo& record) {
    if (!state.IsTable(index)) state.RaiseError("TextureInfo must be a table");
    LuaStackGuard guard(state);
    const LuaTable& table = *state.ToTable(index);
    const int base = state.FrameCount();
    for (int element = 1; element <= 10; ++element)
        state.Push(table.GetInt(element));
    auto at = [&](int element) { return base + element; };

    ReadTexture(state, at(1), record);
    const LuaValue second = state.ValueAt(at(2)), sixth = state.ValueAt(at(6));
    if (NilOrBoolean(second)) {
        GTexture* texture = record.Texture();
        const int32_t w = texture ? static_cast<int32_t>(texture->GetWidth()) : 1;
        const int32_t h = texture ? static_cast<int32_t>(texture->GetHeight()) : 1;
        record.corners = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
        record.filtering = state.ToBoolean(at(2));
    } else if (NilOrBoolean(sixth)) {
        const int32_t left = state.ToInteger(at(2)), top = state.ToInteger(at(3));
        const int32_t right = state.ToInteger(at(4)), bottom = state.ToInteger(at(5));
        record.corners = {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
        record.filtering = state.ToBoolean(at(6));
    } else {
        for (int corner = 0; corner < 4; ++corner)
            record.corners[corner] = {state.ToInteger(at(2 + 2 * corner)),
                                      state.ToInteger(at(3 + 2 * corner))};
        record.filtering = state.ToBoolean(at(10));
    }
}
