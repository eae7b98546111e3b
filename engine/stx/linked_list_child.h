// The base of objects kept in intrusive doubly linked lists whose owners link and unlink them.
#pragma once

namespace stx {

class linked_list_child {
public:
    linked_list_child() = default;
    // Does not unlink: the list's owner unlinks before it deletes.
    virtual ~linked_list_child() = default;
    linked_list_child(const linked_list_child&) = delete;
    linked_list_child& operator=(const linked_list_child&) = delete;

    linked_list_child* next = nullptr; // both null while the object is in no list
    linked_list_child* prev = nullptr;
};

} // namespace stx
