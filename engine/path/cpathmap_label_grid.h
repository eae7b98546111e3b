// The sparse label grid of one walk level and size class: 16 x 16 blocks made on the first write that
// changes a block, with a small table telling which blocks hold at most one label besides 0.
//
// Design: a block holding one label in all its cells keeps no array; its summary entry holds the label
// (an absent block holds 0). Most blocks of open ground are such blocks, so a map of wide areas costs
// one summary word per block instead of 512 bytes. A block is made from its label when a write would
// change it, and given up again by the refresh that finds it uniform: every block without an array has
// a uniform summary, whatever the order of writes and refreshes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class cpathmap_label_grid {
public:
    // Blocks cover every cell, also the cells beyond the last whole macro block of a map whose size is
    // not a multiple of 16, so no cell aliases another block's labels.
    cpathmap_label_grid(int32_t width, int32_t height)
        : width_(width), height_(height), blocksAcross_((width + 15) / 16), blocksDown_((height + 15) / 16),
          summary_(static_cast<size_t>(blocksAcross_) * blocksDown_, uniform_kind) {}

    // 0 outside the grid.
    uint16_t get(int32_t x, int32_t y) const {
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_) || blocks_.empty())
            return 0;
        const size_t index = block_index(x, y);
        const uint16_t* block = blocks_[index].get();
        return block ? block[cell_index(x, y)] : static_cast<uint16_t>(summary_[index]);
    }
    // The same as get, for single reads at scattered cells: a block holding one label in all its cells
    // answers from the small summary table without its block being read.
    uint16_t read(int32_t x, int32_t y) const {
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
            return 0;
        const uint32_t summary = summary_[block_index(x, y)];
        if ((summary & kind_mask) == uniform_kind) return static_cast<uint16_t>(summary);
        return get(x, y);
    }
    // A label the cell holds, or may hold: when `exact` comes back false the cell holds the returned
    // label (never 0) or 0, as its block holds no other. Reads no block where the summary tells.
    uint16_t read_candidate(int32_t x, int32_t y, bool& exact) const {
        exact = true;
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
            return 0;
        const uint32_t summary = summary_[block_index(x, y)];
        if ((summary & kind_mask) == uniform_kind) return static_cast<uint16_t>(summary);
        if ((summary & kind_mask) == one_label_kind) {
            exact = false;
            return static_cast<uint16_t>(summary);
        }
        return get(x, y);
    }
    // The only label besides 0 in block (bx, by) (0 when it holds none) when its summary tells; -1
    // when the block must be read.
    int32_t summarised_label(int32_t bx, int32_t by) const {
        const uint32_t summary = summary_[static_cast<size_t>(by) * blocksAcross_ + bx];
        const uint32_t kind = summary & kind_mask;
        return kind == uniform_kind || kind == one_label_kind ? static_cast<int32_t>(summary & 0xffff) : -1;
    }
    // Writing the label a block without an array holds everywhere does nothing; writes outside the
    // grid are ignored.
    void set(int32_t x, int32_t y, uint16_t label) {
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
            return;
        const size_t index = block_index(x, y);
        if (absent(index) && uniform_label(index) == label) return;
        make_block(index)[cell_index(x, y)] = label;
    }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t blocks_across() const { return blocksAcross_; }
    int32_t blocks_down() const { return blocksDown_; }
    // The labels of block (bx, by) (cell (x, y) at (y mod 16) * 16 + x mod 16), or null when the block
    // has no array: then every cell holds summarised_label(bx, by).
    const uint16_t* block(int32_t bx, int32_t by) const {
        if (blocks_.empty()) return nullptr;
        return blocks_[static_cast<size_t>(by) * blocksAcross_ + bx].get();
    }
    // The caller may write any cell of the block; null (nothing to write) for a block holding 0 in
    // every cell without an array.
    uint16_t* mutable_block(int32_t bx, int32_t by) {
        const size_t index = static_cast<size_t>(by) * blocksAcross_ + bx;
        if (absent(index) && uniform_label(index) == 0) return nullptr;
        return make_block(index);
    }
    // Sets every cell to 0, giving up every array.
    void clear_all() {
        for (std::unique_ptr<uint16_t[]>& block : blocks_)
            block.reset();
        std::fill(summary_.begin(), summary_.end(), uniform_kind);
        written_.clear();
    }
    // Writes a non-zero label into the cells x0..x1 (inclusive, inside the grid) of row y.
    void fill_span(int32_t y, int32_t x0, int32_t x1, uint16_t label) {
        for (int32_t x = x0; x <= x1;) {
            const int32_t segmentEnd = std::min(x1, x | 15);
            const size_t index = block_index(x, y);
            if (!absent(index) || uniform_label(index) != label) {
                uint16_t* block = make_block(index);
                std::fill(block + cell_index(x, y), block + cell_index(segmentEnd, y) + 1, label);
            }
            x = segmentEnd + 1;
        }
    }

    // Summarises again the blocks written since the last call; a block found holding one label in all
    // its cells gives up its array.
    void refresh_summaries() {
        for (const size_t index : written_) {
            const uint16_t* cells = blocks_[index].get();
            const uint16_t* labelled =
                std::find_if(cells, cells + 256, [](uint16_t label) { return label != 0; });
            const uint16_t label = labelled == cells + 256 ? 0 : *labelled;
            bool all = true, oneLabel = true;
            for (int i = 0; i < 256; ++i) {
                all &= cells[i] == label;
                oneLabel &= cells[i] == label || cells[i] == 0;
            }
            summary_[index] = all ? uniform_kind | label : oneLabel ? one_label_kind | label : unknown;
            if (all) blocks_[index].reset();
        }
        written_.clear();
    }
    // Blocks holding an array (the rest hold one label in every cell).
    size_t block_arrays() const {
        return static_cast<size_t>(
            std::count_if(blocks_.begin(), blocks_.end(),
                          [](const std::unique_ptr<uint16_t[]>& block) { return block != nullptr; }));
    }

private:
    // Summary table entries: uniform_kind | label when every cell of the block holds the label (an
    // absent block holds 0); one_label_kind | label when every cell holds the label or 0; unknown when
    // the block holds more labels; written when the block was written since the last refresh.
    static constexpr uint32_t kind_mask = 0xffff0000, uniform_kind = 0x10000, one_label_kind = 0x20000,
                              unknown = 0, written = 0xffffffff;

    bool absent(size_t index) const { return blocks_.empty() || !blocks_[index]; }
    // The label of a block without an array, from its summary.
    uint16_t uniform_label(size_t index) const { return static_cast<uint16_t>(summary_[index]); }
    // The block's array, made from its label when it has none, marked written.
    uint16_t* make_block(size_t index) {
        if (blocks_.empty()) blocks_.resize(static_cast<size_t>(blocksAcross_) * blocksDown_);
        std::unique_ptr<uint16_t[]>& block = blocks_[index];
        if (!block) {
            block.reset(new uint16_t[256]);
            std::fill(block.get(), block.get() + 256, uniform_label(index));
        }
        touch(index);
        return block.get();
    }
    void touch(size_t index) {
        if (summary_[index] == written) return;
        summary_[index] = written;
        written_.push_back(index);
    }
    size_t block_index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y >> 4) * blocksAcross_ + static_cast<size_t>(x >> 4);
    }
    static size_t cell_index(int32_t x, int32_t y) { return static_cast<size_t>((y & 15) * 16 + (x & 15)); }

    int32_t width_;
    int32_t height_;
    int32_t blocksAcross_;
    int32_t blocksDown_;
    std::vector<std::unique_ptr<uint16_t[]>> blocks_; // empty until the first array is made
    std::vector<uint32_t> summary_;
    std::vector<size_t> written_; // blocks whose summary says written, each once
};
