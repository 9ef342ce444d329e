// Doubly linked lists threaded through their nodes' own next and prev
// members; a list is the pair of its first and last node (both null when
// empty). The caller holds whatever lock guards the list.
#pragma once

template <typename T>
void VqLinkLast(T*& first, T*& last, T* node) {
    node->next = nullptr;
    node->prev = last;
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
}

template <typename T>
void VqLinkFirst(T*& first, T*& last, T* node) {
    node->prev = nullptr;
    node->next = first;
    if (first)
        first->prev = node;
    else
        last = node;
    first = node;
}

// Takes node out of the list; its own links are cleared.
template <typename T>
void VqUnlink(T*& first, T*& last, T* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        last = node->prev;
    node->next = node->prev = nullptr;
}

// The first node, taken out of the list; null when the list is empty.
template <typename T>
T* VqUnlinkFirst(T*& first, T*& last) {
    T* node = first;
    if (node) VqUnlink(first, last, node);
    return node;
}
