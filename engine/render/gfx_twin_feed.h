// The render twins made from the twin records map objects write each step: one record in, the twin of
// that scene made, refreshed or detached and kept in the section under it.
#pragma once

#include "render/gfx_twin_pair.h"

#include <cstdint>

struct GLightTwinRecord;
struct GModeledTwinRecord;
struct GParticleTwinRecord;
struct GSphereIconRecord;
struct GTextTwinRecord;

// Each writes twins[index] in the scene from the record: a detached record detaches the twin (made
// first when missing, so the slot's kind is settled) and leaves its section alone.
void FeedLightTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GLightTwinRecord& record);
void FeedSphereIconTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GSphereIconRecord& record);
// The emitter's twin takes the record's settings (with a use of their texture), matrix and fog view;
// a child emitter's twin follows its parent's twin while the parent moves.
void FeedParticleTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GParticleTwinRecord& record);
// The modeled kind follows the record's mesh and mask; its renew flag replaces the twin.
void FeedModeledTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GModeledTwinRecord& record);
// A label's twin takes the record's text and position; while the parent moves it follows the parent's
// twin at the label's place in the parent's frame.
void FeedTextTwin(GFXTwinPair& twins, uint32_t index, GFXScene& scene, const GTextTwinRecord& record);
