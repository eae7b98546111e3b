// The child base and the list of a map object's children.
#include "objects/g_child_object_list.h"

#include "map/g_ai_map.h"
#include "map/g_map_render_scenes.h"
#include "objects/custom_properties.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_modeled_object.h"
#include "objects/object_orientation.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"

#include <ostream>
#include <string_view>

// Builds the children of modeled objects and keeps them in a doubly linked list that owns them.
// NewChildObject lets the template choose the concrete class and Add appends the result; UpdateAll
// and ReleaseRenderAll pass the parent's step on in list order. Names are compared as script text,
// so Find and Destroy act on the oldest match when names repeat. The parent is not owned and is
// read again through RenderScenes, also from destructors of derived kinds, so it must outlive its
// children.
GChildMapObjectBase::GChildMapObjectBase(GModeledObject& parent, const GChildObjectArgs& args)
    : Template(args.objectTemplate), UserValue(args.userValue), Position(args.position),
      Forward(args.forward), Upward(args.up), Parent(&parent), ID(args.id), Name(args.name),
      UseParentDrawDistance(args.useParentDrawDistance) {}

GMapRenderScenes* GChildMapObjectBase::RenderScenes() const {
    return Parent && Parent->Map ? Parent->Map->RenderScenes.get() : nullptr;
}

// The main state or its global part may be gone by the time a child is deleted, hence both tests;
// there is then no handle table to revoke from.
GChildMapObjectBase::~GChildMapObjectBase() {
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(this);
}

void GChildMapObjectBase::PushToScript(LuaState& state) {
    state.PushNil();
}

namespace {
// The text of a name that holds a script string; null for anything else.
const LuaString* StringOf(const CLuaObjectRef& name) {
    const LuaValue value = name.Value();
    LuaGlobalState* global = name.Global();
    return value.IsString() && global ? global->String(value.payload) : nullptr;
}
} // namespace

// The view points into the script string's own storage, so use it only while that string is alive.
std::string_view GChildMapObjectBase::NameText() const {
    const LuaString* text = StringOf(Name);
    return text ? std::string_view(text->Text(), text->length) : std::string_view();
}

void GChildMapObjectBase::WriteCreationLine(std::ostream& out, bool syncAnimationToParent) const {
    float spin = 0.0f, lean = 0.0f, leanDirection = 0.0f;
    AnglesFromOrientation(spin, lean, leanDirection, Forward, Upward);
    out << "C=O:NewChildObjectSaved(";
    WriteQuoted(out, NameText());
    out << ",";
    // The ID goes out lowest byte first, the order make_mo takes: 16909060 (0x01020304) is written
    // as 4,3,2,1.
    for (int byte = 0; byte < 4; ++byte)
        out << ((ID >> (8 * byte)) & 0xffu) << ",";
    out << UserValue << ",";
    // AnglesFromOrientation gives radians and the line holds degrees, so a spin of 1.570796 is
    // written as about 90.
    for (float value : {Position[0], Position[1], Position[2], spin * 57.29578f, lean * 57.29578f,
                        leanDirection * 57.29578f})
        out << value << ",";
    out << (syncAnimationToParent ? "true" : "false") << ",";
    WriteQuoted(out, Template->Name);
    out << "," << (UseParentDrawDistance ? "true" : "false") << ")\n";
}

bool ChildNamesMatch(const CLuaObjectRef& a, const CLuaObjectRef& b) {
    const LuaString* left = StringOf(a);
    const LuaString* right = StringOf(b);
    // Two names without text match each other, so Find with a nil name returns the first nameless
    // child.
    if (!left || !right) return !left && !right;
    return std::string_view(left->Text(), left->length) == std::string_view(right->Text(), right->length);
}

GChildMapObjectBase* GChildObjectList::NewChildObject(GModeledObject& parent, const GChildObjectArgs& args) {
    if (!args.objectTemplate) return nullptr;
    GChildMapObjectBase* child = args.objectTemplate->CreateChild(parent, args);
    if (child) Add(child);
    return child;
}

// The child must be non-null and in no list, because its links are overwritten. In an empty list
// the assignment through tail_ falls to head_ instead.
void GChildObjectList::Add(GChildMapObjectBase* child) {
    child->Next = nullptr;
    child->Prev = tail_;
    (tail_ ? tail_->Next : head_) = child;
    tail_ = child;
}

GChildMapObjectBase* GChildObjectList::Find(const CLuaObjectRef& name) const {
    for (GChildMapObjectBase* child = head_; child; child = child->Next)
        if (ChildNamesMatch(child->Name, name)) return child;
    return nullptr;
}

// Unlinks before deleting, so the list is whole while the child's destructor runs. The name is not
// read after Find, so it may be the child's own Name.
bool GChildObjectList::Destroy(const CLuaObjectRef& name) {
    GChildMapObjectBase* child = Find(name);
    if (!child) return false;
    (child->Prev ? child->Prev->Next : head_) = child->Next;
    (child->Next ? child->Next->Prev : tail_) = child->Prev;
    child->Next = child->Prev = nullptr;
    delete child;
    return true;
}

bool GChildObjectList::Contains(const GChildMapObjectBase* wanted) const {
    for (const GChildMapObjectBase* child = head_; child; child = child->Next)
        if (child == wanted) return true;
    return false;
}

void GChildObjectList::UpdateAll(uint32_t sceneIndex, GAIMap& map, bool fade,
                                 const GModeledTwinRecord& parentTwin) {
    // Next is read after the call returns, so an Update must not delete its own child.
    for (GChildMapObjectBase* child = head_; child; child = child->Next)
        child->Update(sceneIndex, map, fade, parentTwin);
}

void GChildObjectList::ReleaseRenderAll(uint32_t sceneIndex, float parentAnimationPosition) {
    for (GChildMapObjectBase* child = head_; child; child = child->Next)
        child->ReleaseRender(sceneIndex, parentAnimationPosition);
}

void GChildObjectList::DeleteAll() {
    GChildMapObjectBase* child = head_;
    // The list is emptied first, so a destructor that looks at it finds no half-deleted children;
    // next is saved because delete takes the link with it.
    head_ = tail_ = nullptr;
    while (child) {
        GChildMapObjectBase* next = child->Next;
        delete child;
        child = next;
    }
}

uint32_t GChildObjectList::Count() const {
    uint32_t count = 0;
    for (const GChildMapObjectBase* child = head_; child; child = child->Next)
        ++count;
    return count;
}
