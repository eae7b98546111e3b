// GChildMapObjectBase and GChildObjectList: objects attached to a map object (meshes, particle
// emitters, text labels), owned by their parent's list.
#pragma once

#include <cstdint>

class GChildMapObjectBase {
public:
    GChildMapObjectBase() = default;
    // Script values that still name the child stop resolving (they raise instead).
    virtual ~GChildMapObjectBase();
    GChildMapObjectBase(const GChildMapObjectBase&) = delete;
    GChildMapObjectBase& operator=(const GChildMapObjectBase&) = delete;

    GChildMapObjectBase* Next = nullptr;
};

// A singly linked list from its head; the list deletes its children, first to last.
class GChildObjectList {
public:
    GChildObjectList() = default;
    ~GChildObjectList() { DeleteAll(); }
    GChildObjectList(const GChildObjectList&) = delete;
    GChildObjectList& operator=(const GChildObjectList&) = delete;

    // Appends at the end and takes ownership.
    void Add(GChildMapObjectBase* child);
    void DeleteAll();
    uint32_t Count() const;
    GChildMapObjectBase* Head() const { return head_; }

private:
    GChildMapObjectBase* head_ = nullptr;
};
