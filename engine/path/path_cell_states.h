// The per-search state of cells: closed bits and the open node of each cell, kept per 16 x 16 block and
// made only for the blocks a search touches, so memory follows what the search visits.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class path_cell_states {
public:
    static constexpr int32_t no_node = -1;

    // The state of one 16 x 16 block of cells; cells are given by their map coordinates.
    struct cell_block {
        uint64_t closed_bits[4];
        int32_t open[256];
        uint32_t generation;

        bool closed(int32_t x, int32_t y) const {
            return closed_bits[bit_word(x, y)] >> bit_index(x, y) & 1u;
        }
        void close(int32_t x, int32_t y) { closed_bits[bit_word(x, y)] |= uint64_t{1} << bit_index(x, y); }
        int32_t open_node(int32_t x, int32_t y) const { return open[cell_index(x, y)]; }
        void set_open_node(int32_t x, int32_t y, int32_t node) { open[cell_index(x, y)] = node; }
        void clear() {
            std::memset(closed_bits, 0, sizeof closed_bits);
            std::memset(open, 0xff, sizeof open); // no_node
        }
    };
    // The block holding the cell, made or cleared for this generation when needed. The reference stays
    // valid until a block of another cell is made.
    cell_block& block_at(int32_t x, int32_t y, int32_t level) { return get(x, y, level); }

    bool closed(int32_t x, int32_t y, int32_t level) const {
        const chunk* c = find(x, y, level);
        return c && c->closed(x, y);
    }
    void close(int32_t x, int32_t y, int32_t level) { get(x, y, level).close(x, y); }
    // The node that currently represents the cell in the open list.
    int32_t open_node(int32_t x, int32_t y, int32_t level) const {
        const chunk* c = find(x, y, level);
        return c ? c->open[cell_index(x, y)] : no_node;
    }
    void set_open_node(int32_t x, int32_t y, int32_t level, int32_t node) {
        get(x, y, level).open[cell_index(x, y)] = node;
    }
    void clear_open_node(int32_t x, int32_t y, int32_t level) {
        if (chunk* c = const_cast<chunk*>(find(x, y, level))) c->open[cell_index(x, y)] = no_node;
    }
    // Opens every cell again and forgets every open node. The blocks stay made and are cleared when
    // next touched, so a reset costs nothing for the blocks the next segment never reaches.
    void reset() {
        // After the counter wraps, blocks left from long ago could carry the new generation: forget them.
        if (++generation_ == 0) *this = path_cell_states();
    }
    // Blocks made so far, current or not.
    size_t block_count() const { return chunks_.size(); }

private:
    using chunk = cell_block;
    struct slot {
        uint32_t key;
        int32_t chunk;
    };
    static constexpr uint32_t empty_key = 0xffffffffu;

    static uint32_t block_key(int32_t x, int32_t y, int32_t level) {
        return (static_cast<uint32_t>(level) << 30) | (static_cast<uint32_t>(y >> 4) << 15) |
               static_cast<uint32_t>(x >> 4);
    }
    static size_t cell_index(int32_t x, int32_t y) { return static_cast<size_t>((y & 15) << 4 | (x & 15)); }
    static size_t bit_word(int32_t x, int32_t y) { return cell_index(x, y) >> 6; }
    static uint32_t bit_index(int32_t x, int32_t y) { return static_cast<uint32_t>(cell_index(x, y) & 63); }
    static size_t hash(uint32_t key) { return static_cast<size_t>((key * 0x9e3779b1u) >> 7); }

    // The block's chunk when it holds this generation's state; a stale one reads as cleared.
    const chunk* find(int32_t x, int32_t y, int32_t level) const {
        const chunk* c = find_any(x, y, level);
        return c && c->generation == generation_ ? c : nullptr;
    }
    const chunk* find_any(int32_t x, int32_t y, int32_t level) const {
        const uint32_t key = block_key(x, y, level);
        if (key == lastKey_) return &chunks_[lastChunk_];
        if (slots_.empty()) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) {
                lastKey_ = key;
                lastChunk_ = slots_[i].chunk;
                return &chunks_[lastChunk_];
            }
            if (slots_[i].key == empty_key) return nullptr;
        }
    }
    chunk& get(int32_t x, int32_t y, int32_t level) {
        if (const chunk* found = find_any(x, y, level)) {
            chunk& c = const_cast<chunk&>(*found);
            if (c.generation != generation_) {
                c.clear();
                c.generation = generation_;
            }
            return c;
        }
        if ((chunks_.size() + 1) * 2 > slots_.size()) grow();
        const uint32_t key = block_key(x, y, level);
        const size_t mask = slots_.size() - 1;
        size_t i = hash(key) & mask;
        while (slots_[i].key != empty_key)
            i = (i + 1) & mask;
        slots_[i] = {key, static_cast<int32_t>(chunks_.size())};
        chunks_.emplace_back().clear();
        chunks_.back().generation = generation_;
        lastKey_ = key;
        lastChunk_ = static_cast<int32_t>(chunks_.size() - 1);
        return chunks_.back();
    }
    void grow() {
        std::vector<slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, slot{empty_key, 0});
        const size_t mask = slots_.size() - 1;
        for (const slot& s : old) {
            if (s.key == empty_key) continue;
            size_t i = hash(s.key) & mask;
            while (slots_[i].key != empty_key)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<chunk> chunks_;
    std::vector<slot> slots_;
    uint32_t generation_ = 0;
    mutable uint32_t lastKey_ = empty_key;
    mutable int32_t lastChunk_ = 0;
};
