// Forward and backward corner-pull passes over a cell path.
#include "path_smoothing.h"

#include "cpathmap.h"

#include <algorithm>

namespace {

// One pass from the front; B is removed when it was pulled onto C, and A then stays where it is.
template <class Allowed>
void corner_pass(const cpathmap& map, uint8_t sizeClass, std::vector<path_element>& path, Allowed&& allowed) {
    // Needs at least two elements, which both callers ensure. The last of `kept` is A, `b` waits
    // undecided and path[i] is C. If P1 is pulled onto P2 it is dropped, and the next triple is
    // (P0, P2, P3).
    std::vector<path_element> kept;
    kept.reserve(path.size());
    kept.push_back(std::move(path[0]));
    path_element b = std::move(path[1]);
    for (size_t i = 2; i < path.size(); ++i) {
        path_element& c = path[i];
        // The kind test runs first, so a step that may not be pulled is never moved. A pull that
        // falls short of C still leaves b at its new cell, and b is kept there.
        const bool reached = allowed(kept.back(), b, c) && pull_corner(map, sizeClass, kept.back(), b, c);
        if (!reached) kept.push_back(std::move(b));
        b = std::move(c);
    }
    // The last element is never a B, so both ends of the path survive.
    kept.push_back(std::move(b));
    path = std::move(kept);
}

} // namespace

bool pull_corner(const cpathmap& map, uint8_t sizeClass, const path_element& a, path_element& b,
                 const path_element& c) {
    // The cast turns negative levels into large numbers, so one comparison rejects everything but
    // 0 and 1 before the level picks a grid.
    if (static_cast<uint32_t>(b.cell.level) >= 2) return false;
    cell_line_point moved{b.cell.x, b.cell.y};
    const bool reached =
        map.grid(b.cell.level).pull_corner(sizeClass, {a.cell.x, a.cell.y}, moved, {c.cell.x, c.cell.y});
    b.cell.x = moved.x;
    b.cell.y = moved.y;
    return reached;
}

void smooth_path_forward(const cpathmap& map, uint8_t sizeClass, std::vector<path_element>& path) {
    if (path.size() < 3) return;
    corner_pass(map, sizeClass, path, [](const path_element&, const path_element& b, const path_element& c) {
        // A teleport arrival at C is entered from B, so B has to stay on its cell.
        return b.kind == path_step_walk && c.kind != path_step_teleport;
    });
}

void smooth_path_backward(const cpathmap& map, uint8_t sizeClass, std::vector<path_element>& path) {
    if (path.size() < 3) return;
    std::reverse(path.begin(), path.end());
    corner_pass(map, sizeClass, path, [](const path_element& a, const path_element& b, const path_element&) {
        // On the reversed path A comes after B in walking order, so here it is A whose teleport
        // would start at B.
        return a.kind != path_step_teleport && b.kind == path_step_walk;
    });
    std::reverse(path.begin(), path.end());
}
