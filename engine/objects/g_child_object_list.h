// GChildMapObjectBase and GChildObjectList: objects attached to a modeled map object (meshes,
// particle emitters, text labels), owned by their parent's list and updated with its twin.
#pragma once

#include "script/collector.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string_view>

class GAIMap;
class GMapObjectBaseTemplate;
class GMapRenderScenes;
class GModeledObject;
class LuaState;
struct GModeledTwinRecord;

using GVector3 = std::array<float, 3>;

// What makes a child: everything but the parent. Position, forward and up are in the parent's frame.
struct GChildObjectArgs {
    CLuaObjectRef name;
    uint32_t id = 0;
    GMapObjectBaseTemplate* objectTemplate = nullptr;
    int32_t userValue = 0;
    GVector3 position{};
    GVector3 forward{1.0f, 0.0f, 0.0f};
    GVector3 up{0.0f, 0.0f, 1.0f};
    bool useParentDrawDistance = false;
    // Kinds with an animation follow the parent's animation time.
    bool syncAnimationToParent = false;
};

class GChildMapObjectBase {
public:
    GChildMapObjectBase() = default;
    GChildMapObjectBase(GModeledObject& parent, const GChildObjectArgs& args);
    // Script values that still name the child stop resolving (they raise instead).
    virtual ~GChildMapObjectBase();
    GChildMapObjectBase(const GChildMapObjectBase&) = delete;
    GChildMapObjectBase& operator=(const GChildMapObjectBase&) = delete;

    // Refreshes the child's twin of one scene copy from the parent's twin there, once per step while
    // the parent is drawn; fade says whether top fading applies to the parent.
    virtual void Update(uint32_t /*sceneIndex*/, GAIMap& /*map*/, bool /*fade*/,
                        const GModeledTwinRecord& /*parentTwin*/) {}
    // Runs instead of Update when the parent has no mesh: the child hides its twin there.
    virtual void ReleaseRender(uint32_t /*sceneIndex*/, float /*parentAnimationPosition*/) {}
    // Pushes the child as its class tag and handle word; nil for a kind without a class.
    virtual void PushToScript(LuaState& state);
    // The child's save lines after its parent's; the base writes nothing.
    virtual void SaveScript(std::ostream& /*out*/, bool /*gameSave*/) {}
    // The name's text; empty when the child has none.
    std::string_view NameText() const;
    // The render scenes of the parent's map, which keep the child's twins; null when it has none.
    GMapRenderScenes* RenderScenes() const;

    // The line that makes the child again on loading, `C=O:NewChildObjectSaved(...)`, with the
    // kind's animation-sync flag.
    void WriteCreationLine(std::ostream& out, bool syncAnimationToParent) const;

    GChildMapObjectBase* Next = nullptr;
    GChildMapObjectBase* Prev = nullptr;
    GMapObjectBaseTemplate* Template = nullptr;
    int32_t UserValue = 0;
    GVector3 Position{};
    GVector3 Forward{1.0f, 0.0f, 0.0f};
    GVector3 Upward{0.0f, 0.0f, 1.0f};
    GModeledObject* Parent = nullptr;
    uint32_t ID = 0;
    CLuaObjectRef Name;
    bool UseParentDrawDistance = false;
};

// Whether two child names match: both strings of the same text, or neither a string.
bool ChildNamesMatch(const CLuaObjectRef& a, const CLuaObjectRef& b);

// The children of one parent in creation order, doubly linked; the list owns and deletes them.
class GChildObjectList {
public:
    // At most this many children per parent; scripts that ask for more get an error.
    static constexpr uint32_t Limit = 50;

    GChildObjectList() = default;
    ~GChildObjectList() { DeleteAll(); }
    GChildObjectList(const GChildObjectList&) = delete;
    GChildObjectList& operator=(const GChildObjectList&) = delete;

    // The child of the template's kind (GMapObjectBaseTemplate::CreateChild), appended at the end;
    // null and nothing appended when the template makes no child.
    GChildMapObjectBase* NewChildObject(GModeledObject& parent, const GChildObjectArgs& args);
    // Appends at the end and takes ownership.
    void Add(GChildMapObjectBase* child);
    // The first child from the head whose name matches, or null.
    GChildMapObjectBase* Find(const CLuaObjectRef& name) const;
    // Unlinks and deletes the first child whose name matches; false when none did.
    bool Destroy(const CLuaObjectRef& name);
    // Whether the child is in this list (a script value's child may have been destroyed).
    bool Contains(const GChildMapObjectBase* child) const;
    void UpdateAll(uint32_t sceneIndex, GAIMap& map, bool fade, const GModeledTwinRecord& parentTwin);
    void ReleaseRenderAll(uint32_t sceneIndex, float parentAnimationPosition);
    // Deletes the children first to last.
    void DeleteAll();
    uint32_t Count() const;
    GChildMapObjectBase* Head() const { return head_; }
    GChildMapObjectBase* Tail() const { return tail_; }

private:
    GChildMapObjectBase* head_ = nullptr;
    GChildMapObjectBase* tail_ = nullptr;
};
