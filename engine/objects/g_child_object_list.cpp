// The list of a map object's children.
#include "objects/g_child_object_list.h"

#include "script/global_state.h"
#include "script/state.h"

GChildMapObjectBase::~GChildMapObjectBase() {
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(this);
}

void GChildObjectList::Add(GChildMapObjectBase* child) {
    child->Next = nullptr;
    GChildMapObjectBase** end = &head_;
    while (*end)
        end = &(*end)->Next;
    *end = child;
}

void GChildObjectList::DeleteAll() {
    GChildMapObjectBase* child = head_;
    head_ = nullptr;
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
