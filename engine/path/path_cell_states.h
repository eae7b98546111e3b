// The per-search state of cells: closed bits and the open node of each cell, kept per 16 x 16 block and
// made only for the blocks a search touches, so the cell memory follows what the search visits.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class path_cell_states {
public:
    static constexpr int32_t no_node = -1;

    // The state of one 16 x 16 block of cells; a cell is given by its index in the block (`index_of`), so
    // the neighbours of a cell inside the block lie at fixed distances from it.
    struct cell_block {
        uint64_t closed_bits[4];
        int32_t open[256];
        uint32_t generation;

        bool closed(size_t i) const { return closed_bits[i >> 6] >> (i & 63) & 1u; }
        void close(size_t i) { closed_bits[i >> 6] |= uint64_t{1} << (i & 63); }
        // The closed bits of three cells of one row from cell `first` (a row is 16 bits of one word).
        uint32_t closed_three(size_t first) const {
            return static_cast<uint32_t>(closed_bits[first >> 6] >> (first & 63)) & 7u;
        }
        int32_t open_node(size_t i) const { return open[i]; }
        void set_open_node(size_t i, int32_t node) { open[i] = node; }
        void clear() {
            std::memset(closed_bits, 0, sizeof closed_bits);
            std::memset(open, 0xff, sizeof open); // no_node
        }
    };
    // The index in its block of the cell with these map coordinates.
    static size_t index_of(int32_t x, int32_t y) { return static_cast<size_t>((y & 15) << 4 | (x & 15)); }

    // Starts a search over a map of the given cells across and down (two levels): nothing is open or
    // closed. The blocks of earlier searches are reused as they are touched.
    void begin(int32_t width, int32_t height) {
        const int32_t across = (width + 15) / 16, down = (height + 15) / 16;
        if (across != across_ || down != down_) {
            across_ = across;
            down_ = down;
            table_.assign(static_cast<size_t>(across) * down * 2, entry{0, 0});
        }
        used_ = 0;
        if (++search_ == 0) { // a wrapped counter would revive entries of long ago
            std::fill(table_.begin(), table_.end(), entry{0, 0});
            search_ = 1;
        }
        reset();
    }
    // Opens every cell again and forgets every open node. The blocks stay assigned and are cleared when
    // next touched, so a reset costs nothing for the blocks the next segment never reaches.
    void reset() {
        if (++generation_ == 0) { // likewise for the blocks' generations
            for (cell_block& b : blocks_)
                b.generation = 0;
            generation_ = 1;
        }
    }

    // The block holding the cell (on the map, level 0 or 1), made or cleared for this segment when
    // needed. The reference stays valid until a block of another cell is made.
    cell_block& block_at(int32_t x, int32_t y, int32_t level) {
        entry& e = table_[table_index(x, y, level)];
        if (e.search == search_) {
            cell_block& b = blocks_[e.block];
            if (b.generation == generation_) [[likely]]
                return b;
        }
        return renew(e);
    }
    bool closed(int32_t x, int32_t y, int32_t level) const {
        const entry& e = table_[table_index(x, y, level)];
        if (e.search != search_) return false;
        const cell_block& b = blocks_[e.block];
        return b.generation == generation_ && b.closed(index_of(x, y));
    }
    // Blocks held for reuse.
    size_t block_count() const { return blocks_.size(); }
    // Between searches: frees the blocks (after a search that made very many) but keeps the table, whose
    // size follows the map's, not the search's; the next search's stamp tells its entries apart.
    void release_blocks() {
        std::vector<cell_block>().swap(blocks_);
        used_ = 0;
    }

private:
    struct entry {
        uint32_t search;
        uint32_t block;
    };
    // The entry's block cleared for this segment, assigned first when the search has none for it yet.
    [[gnu::noinline]] cell_block& renew(entry& e) {
        if (e.search != search_) {
            if (used_ == blocks_.size()) blocks_.emplace_back();
            e = {search_, used_++};
        }
        cell_block& b = blocks_[e.block];
        b.clear();
        b.generation = generation_;
        return b;
    }
    size_t table_index(int32_t x, int32_t y, int32_t level) const {
        return (static_cast<size_t>(level) * down_ + static_cast<size_t>(y >> 4)) * across_ +
               static_cast<size_t>(x >> 4);
    }

    std::vector<entry> table_; // per map block and level: the block assigned in this search
    std::vector<cell_block> blocks_;
    int32_t across_ = 0, down_ = 0;
    uint32_t used_ = 0;
    uint32_t search_ = 0;
    uint32_t generation_ = 0;
};
