// A hash table from 64-bit keys to 32-bit values, for the look-ups of the
// import (cells of the weld grid, texture coordinate values, corners). It
// starts small and doubles when half full, so that it stays as small (and
// as much in cache) as the distinct keys allow; the caller owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

constexpr uint32_t kNoEntry = UINT32_MAX;

// A key beside its value, so that a look-up touches one cache line.
struct KeySlot {
    uint64_t key;
    uint32_t value;  // kNoEntry where the slot is free
};

struct KeyTable {
    std::vector<KeySlot> slots;
    size_t mask = 0;
    size_t used = 0;
};

// An empty table with room for about `entries` keys before it grows.
inline KeyTable makeKeyTable(size_t entries) {
    size_t size = 1024;
    while (size < entries * 2) size *= 2;
    KeyTable table;
    table.slots.assign(size, KeySlot{0, kNoEntry});
    table.mask = size - 1;
    return table;
}

// The key's bits stirred (splitmix64's finaliser), so that neighbouring
// keys spread over a table.
inline uint64_t stirredKey(uint64_t key) {
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9u;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebu;
    key ^= key >> 31;
    return key;
}

inline size_t slotOf(const KeyTable& table, uint64_t key) {
    return static_cast<size_t>(stirredKey(key)) & table.mask;
}

// The value slot for key: kNoEntry when the key is new (it is then taken,
// and the caller stores a value other than kNoEntry in the slot).
inline uint32_t& entryFor(KeyTable& table, uint64_t key);

// Twice the room, every entry moved to its new slot.
inline void growKeyTable(KeyTable& table) {
    KeyTable bigger = makeKeyTable(table.slots.size());
    for (const KeySlot& slot : table.slots)
        if (slot.value != kNoEntry) entryFor(bigger, slot.key) = slot.value;
    table = std::move(bigger);
}

inline uint32_t& entryFor(KeyTable& table, uint64_t key) {
    if ((table.used + 1) * 2 > table.slots.size()) growKeyTable(table);
    size_t i = slotOf(table, key);
    while (table.slots[i].value != kNoEntry && table.slots[i].key != key) i = (i + 1) & table.mask;
    if (table.slots[i].value == kNoEntry) ++table.used;
    table.slots[i].key = key;
    return table.slots[i].value;
}

// The value stored for key, or kNoEntry.
inline uint32_t findEntry(const KeyTable& table, uint64_t key) {
    size_t i = slotOf(table, key);
    while (table.slots[i].value != kNoEntry) {
        if (table.slots[i].key == key) return table.slots[i].value;
        i = (i + 1) & table.mask;
    }
    return kNoEntry;
}

// The number of a value among those seen so far: the value stored for key,
// or next, stored and returned, for a new key (then *next grows by one).
inline uint32_t numberFor(KeyTable& table, uint64_t key, uint32_t* next) {
    uint32_t& slot = entryFor(table, key);
    if (slot == kNoEntry) slot = (*next)++;
    return slot;
}
