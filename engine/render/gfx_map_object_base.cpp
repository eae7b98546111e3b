// The twin base: list links, placement, detaching and retirement.
#include "render/gfx_map_object_base.h"

#include "render/gfx_scene.h"

#include <cmath>
#include <ostream>

// Keeps a twin's place in the linked list for its kind within a scene section, and handles its
// removal. PlaceInSection chooses the section and either regrows the bounds or goes through
// LinkToSection, which unlinks first. The links, linked_ and the scene's count of linked twins
// change together. The constructor leaves scene_ null, and it must be set before Retire or Destroy
// runs.
GFXMapObjectBase::GFXMapObjectBase(GFXTwinKind kind, uint32_t objectId,
                                   const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
    : objectTemplate(objectTemplate), objectId(objectId), ownerId(objectId), viewDistance(viewDistance),
      kind_(kind) {}

void GFXMapObjectBase::Destroy() {
    GFXTwinPool& pool = scene_->Pool();
    // Pool, size and address are copied out first, because the members no longer exist once the
    // destructor has run.
    const std::size_t size = poolSize_;
    void* memory = this;
    scene_->Forget(*this);
    this->~GFXMapObjectBase();
    pool.Free(memory, size);
}

void GFXMapObjectBase::Unlink() {
    if (!linked_) return;
    GFXTwinList& list = section_->List(kind_);
    // Head and tail are moved before the links are cleared, since Next and Previous read this
    // twin's own links; for a lone twin both become null.
    if (list.head == this) list.head = Next();
    if (list.tail == this) list.tail = Previous();
    if (next) next->prev = prev;
    if (prev) prev->next = next;
    next = prev = nullptr;
    linked_ = false;
    if (section_->scene) --section_->scene->linkedTwins_[static_cast<uint32_t>(kind_)];
}

void GFXMapObjectBase::LinkToSection(GFXSceneSection& section) {
    // Linking a twin that is in a list already would tie the list into a loop: it moves instead.
    Unlink();
    GFXTwinList& list = section.List(kind_);
    prev = list.tail;
    next = nullptr;
    if (list.tail)
        list.tail->next = this;
    else
        list.head = this;
    list.tail = this;
    section_ = &section;
    linked_ = true;
    if (section.scene) ++section.scene->linkedTwins_[static_cast<uint32_t>(kind_)];
    // Bounds are only grown here, and Unlink does not shrink the list that the twin left.
    GrowBounds(list);
}

void GFXMapObjectBase::Refresh() {
    if (linked_) GrowBounds(section_->List(kind_));
}

void GFXMapObjectBase::PlaceInSection(GFXScene& scene, float x, float y) {
    GFXSceneSection* target;
    // Comparisons are false for NaN, so only finite, non-negative coordinates take the direct path.
    if (x >= 0.0f && y >= 0.0f && x < scene.worldWidth && y < scene.worldHeight) {
        // Sections are 512 units wide, and the cast drops the fraction: x = 511.9 falls in section
        // 0 and x = 1300 in section 2.
        const uint32_t sx = static_cast<uint32_t>(static_cast<int32_t>(x)) / 512;
        const uint32_t sy = static_cast<uint32_t>(static_cast<int32_t>(y)) / 512;
        target = &scene.Section(sx, sy);
    } else {
        target = &scene.SectionAtClamped(x, y);
    }
    if (linked_ && section_ == target)
        Refresh();
    else
        LinkToSection(*target);
}

void GFXMapObjectBase::Retire() {
    scene_->AddRetiredTwin(*this);
}

void GFXMapObjectBase::Detach() {
    flags |= GFXTwinFlags::Detached;
    movement.reset();
}

bool GFXMapObjectBase::HitTest(const GFXPickRay&, float&) const {
    return false;
}

void GFXMapObjectBase::Describe(std::ostream& out) const {
    out << "\"\"";
}
