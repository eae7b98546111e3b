// The render-state and sampler-state caches in front of the device.
#include "raster/raster_state_cache.h"

#include "base/engine_log.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"

namespace {

// Lays the samplers out in rows of 15 types: sampler 2 with D3DSAMP_MINFILTER, which is 6, lands
// on 2 * 15 + 6 = 36.
size_t SamplerIndex(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    return static_cast<size_t>(sampler) * RasterSamplerStateCount + type;
}

// Both bounds matter. Type 15 of sampler 0 would still fall inside the array, but on index 15, the
// slot of sampler 1, type 0.
bool Cached(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    return sampler < RasterStageCount && type < RasterSamplerStateCount;
}

// Reads an unknown render state back from the device (no thread check: reading back is allowed).
void ReadBackRenderState(RasterState& r, D3DRENDERSTATETYPE state) {
    // A known entry is trusted without asking the device. A failed read leaves the entry unknown,
    // so the next call tries again.
    if (r.renderStateKnown[state] || !r.device) return;
    DWORD value = 0;
    if (SUCCEEDED(r.device->GetRenderState(state, &value))) {
        r.renderStates[state] = value;
        r.renderStateKnown[state] = true;
    }
}

// Does not test its range; callers go through Cached first.
void ReadBackSamplerState(RasterState& r, DWORD sampler, D3DSAMPLERSTATETYPE type) {
    const size_t index = SamplerIndex(sampler, type);
    if (r.samplerStateKnown[index] || !r.device) return;
    DWORD value = 0;
    if (SUCCEEDED(r.device->GetSamplerState(sampler, type, &value))) {
        r.samplerStates[index] = value;
        r.samplerStateKnown[index] = true;
    }
}

} // namespace

// Writes past the cache and leaves it untouched: RasterSetRenderState records the value itself,
// and RasterReapplyKnownStates needs a call that does not skip equal values. A null device counts
// as a failure and is logged like one.
bool RasterDeviceSetRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value) {
    RasterCheckRenderThread();
    if (device && SUCCEEDED(device->SetRenderState(state, value))) return true;
    engine_log << "Raster Error SetRenderState Failed " << state << " -> " << value << std::endl;
    return false;
}

// Counterpart of RasterDeviceSetRenderState, with the same treatment of a null device and of the
// cache.
bool RasterDeviceSetSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type,
                                 DWORD value) {
    RasterCheckRenderThread();
    if (device && SUCCEEDED(device->SetSamplerState(sampler, type, value))) return true;
    engine_log << "Raster Error SetSamplerState Failed [" << sampler << "] " << type << " -> " << value
               << std::endl;
    return false;
}

void RasterSetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // A state beyond the arrays is dropped without a log line and never reaches the device.
    if (state >= RasterRenderStateCount) return;
    RasterState& r = Raster();
    // The common case first: a known equal value costs one comparison.
    if (r.renderStateKnown[state] && r.renderStates[state] == value) return;
    // Reading an unknown state back is a device call too: off the render thread none may happen.
    RasterCheckRenderThread();
    // The device may already hold the wanted value, for instance as its default; then the entry
    // becomes known and the next test ends the call without a set.
    ReadBackRenderState(r, state);
    if (r.renderStateKnown[state] && r.renderStates[state] == value) return;
    // Recorded only once the device has accepted it. After a refusal the old entry stands, so
    // asking for the same value again tries the device again.
    if (RasterDeviceSetRenderState(r.device, state, value)) {
        r.renderStates[state] = value;
        r.renderStateKnown[state] = true;
    }
}

void RasterSetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    // Must precede SamplerIndex, whose result is used as an array index unchecked.
    if (!Cached(sampler, type)) return;
    RasterState& r = Raster();
    const size_t index = SamplerIndex(sampler, type);
    if (r.samplerStateKnown[index] && r.samplerStates[index] == value) return;
    RasterCheckRenderThread();
    // Same sequence as for render states: compare, read back if unknown, compare again, then set
    // and record.
    ReadBackSamplerState(r, sampler, type);
    if (r.samplerStateKnown[index] && r.samplerStates[index] == value) return;
    if (RasterDeviceSetSamplerState(r.device, sampler, type, value)) {
        r.samplerStates[index] = value;
        r.samplerStateKnown[index] = true;
    }
}

// Fetches the value from the device on first need. If that is impossible the entry is still 0,
// which is not a fill mode Direct3D defines.
DWORD RasterGetFillMode() {
    RasterState& r = Raster();
    ReadBackRenderState(r, D3DRS_FILLMODE);
    return r.renderStates[D3DRS_FILLMODE];
}

// Sampler 0 answers for the type; other samplers may have been set differently. 0 also comes back
// for a type outside the cache or when the value cannot be read.
DWORD RasterGetSamplerState(D3DSAMPLERSTATETYPE type) {
    if (!Cached(0, type)) return 0;
    RasterState& r = Raster();
    ReadBackSamplerState(r, 0, type);
    return r.samplerStates[SamplerIndex(0, type)];
}

// Clears values along with flags, because the getters return the stored value even when a read
// fails and would otherwise hand out one from an earlier device.
void RasterMarkStatesUnknown() {
    RasterState& r = Raster();
    r.renderStates.fill(0);
    r.renderStateKnown.fill(false);
    for (auto& stage : r.stageStates)
        stage.fill(0);
    for (auto& stage : r.stageStateKnown)
        stage.fill(false);
    r.samplerStates.fill(0);
    r.samplerStateKnown.fill(false);
}

// Sends the cached values straight to the device, since the caching setters would find them equal
// and do nothing. Unknown entries are skipped: there is no value to restore, and the device keeps
// its default.
void RasterReapplyKnownStates() {
    RasterState& r = Raster();
    for (size_t state = 0; state < RasterRenderStateCount; ++state)
        if (r.renderStateKnown[state])
            RasterDeviceSetRenderState(r.device, static_cast<D3DRENDERSTATETYPE>(state),
                                       r.renderStates[state]);
    for (DWORD stage = 0; stage < RasterStageCount; ++stage) {
        // Uses r.device without a null test, so a device must exist; RasterReset, which calls
        // this, has returned earlier if there is none.
        for (size_t type = 0; type < RasterStageStateCount; ++type)
            if (r.stageStateKnown[stage][type])
                r.device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                               r.stageStates[stage][type]);
        for (size_t type = 0; type < RasterSamplerStateCount; ++type) {
            const auto samplerType = static_cast<D3DSAMPLERSTATETYPE>(type);
            const size_t index = SamplerIndex(stage, samplerType);
            if (r.samplerStateKnown[index])
                RasterDeviceSetSamplerState(r.device, stage, samplerType, r.samplerStates[index]);
        }
    }
}

// All three states are set each time, so the result does not depend on which depth mode came
// before.
void RasterEnableZBuffer() {
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    RasterSetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RasterSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Pixels are still hidden by nearer ones but leave no depth themselves, so they do not block what
// is drawn behind them later, as translucent drawing needs.
void RasterEnableZTestNoWrite() {
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    RasterSetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RasterSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

// The comparison is left as it was; both enabling functions set it again.
void RasterDisableZBuffer() {
    RasterSetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    RasterSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

// A pixel passes when its alpha is strictly above the reference, on a scale of 0 to 255: with 127,
// alpha 128 passes and 127 does not.
void RasterEnableAlphaTest(DWORD reference) {
    RasterSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    RasterSetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    RasterSetRenderState(D3DRS_ALPHAREF, reference);
}

void RasterDisableAlphaTest() {
    // Comparison and reference stay in place without effect; RasterEnableAlphaTest sets both
    // again.
    RasterSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

// The order is operation, destination, source. All three are DWORDs, so swapped arguments compile
// without complaint.
void RasterEnableAlphaBlend(DWORD blendOperation, DWORD destinationBlend, DWORD sourceBlend) {
    RasterSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    RasterSetRenderState(D3DRS_DESTBLEND, destinationBlend);
    RasterSetRenderState(D3DRS_SRCBLEND, sourceBlend);
    RasterSetRenderState(D3DRS_BLENDOP, blendOperation);
}

void RasterDisableAlphaBlend() {
    RasterSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void RasterDisableAlphaBlendAndTest() {
    RasterSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RasterSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void RasterSetAlphaBlendStates() {
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
}

// Covers u and v; the third address mode, used by volume and cube textures, keeps its value.
void RasterSetSamplerAddress(DWORD sampler, DWORD uMode, DWORD vMode) {
    RasterSetSamplerState(sampler, D3DSAMP_ADDRESSU, uMode);
    RasterSetSamplerState(sampler, D3DSAMP_ADDRESSV, vMode);
}
