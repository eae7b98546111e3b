// The lanes of a formation move along its leader path.
#include "formation_lanes.h"

#include "cpath_lift.h"
#include "cpathmap.h"
#include "path_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

constexpr float NoCap = 1000000.0f;

struct vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

vec2 operator+(vec2 a, vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
vec2 operator-(vec2 a, vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
vec2 operator*(float s, vec2 a) {
    return {s * a.x, s * a.y};
}
float dot(vec2 a, vec2 b) {
    return a.x * b.x + a.y * b.y;
}
vec2 of(const path_cell& c) {
    return {static_cast<float>(c.x), static_cast<float>(c.y)};
}
vec2 of(cell_line_point c) {
    return {static_cast<float>(c.x), static_cast<float>(c.y)};
}
// Between a and b at t (0 gives a).
vec2 lerp(vec2 a, vec2 b, float t) {
    return a + t * (b - a);
}
vec2 normalised(vec2 v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0.0f ? vec2{v.x / length, v.y / length} : vec2{1.0f, 0.0f};
}

// A half-plane test of a segment's end: the points p with normal . p + offset on one side.
struct cap {
    vec2 normal;
    float offset = 0.0f;
    // The start cap's inner side: normal . p >= -offset.
    bool behind(vec2 p) const { return dot(normal, p) >= -offset; }
    // Strictly inside the end cap: normal . p < -offset.
    bool before(vec2 p) const { return dot(normal, p) < -offset; }
};

struct segment {
    path_element from;
    path_element to;
    vec2 d;
    cap start_cap;
    cap end_cap;
    formation_span from_span;
    formation_span to_span;
    bool turn = false;
    std::vector<cell_line_point> first_edge;
    std::vector<cell_line_point> second_edge;
    std::vector<cell_line_point> corner;
};

bool usable(const cpathmap& map, int32_t level, int32_t x, int32_t y, uint8_t sizeClass) {
    return static_cast<uint32_t>(level) < static_cast<uint32_t>(map.level_count()) &&
           map.grid(level).get(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= sizeClass;
}

// One side's ray of a span: cells from the start towards the end (the end left out), one major-axis
// step at a time. Cell i is the line stepper's cell i: its minor coordinate moves by
// trunc(i * minor delta / major delta), which the ray carries as a quotient and remainder instead of
// dividing at every step.
class span_ray {
public:
    span_ray(vec2 from, vec2 to) {
        const int32_t fx = static_cast<int32_t>(from.x), fy = static_cast<int32_t>(from.y);
        const int32_t tx = static_cast<int32_t>(to.x), ty = static_cast<int32_t>(to.y);
        const float major = static_cast<float>(std::max(std::abs(tx - fx), std::abs(ty - fy)));
        const float minor = static_cast<float>(std::min(std::abs(tx - fx), std::abs(ty - fy)));
        stepLength_ = major > 0.0f ? std::sqrt(1.0f + (minor / major) * (minor / major)) : 1.0f;
        const int64_t dx = static_cast<int64_t>(tx) - fx, dy = static_cast<int64_t>(ty) - fy;
        alongX_ = std::llabs(dx) > std::llabs(dy);
        const int64_t majorDelta = alongX_ ? dx : dy, minorDelta = alongX_ ? dy : dx;
        majorStep_ = majorDelta > 0 ? 1 : -1;
        minorStep_ = minorDelta < 0 ? -1 : 1;
        majorSize_ = std::llabs(majorDelta);
        minorSize_ = std::llabs(minorDelta);
        at_ = {fx, fy};
        open_ = majorSize_ > 1;
    }
    bool open() const { return open_; }
    void close() { open_ = false; }
    // Takes the next step when the class may make it; false (and closed) when it may not.
    bool step(const cpathmap& map, int32_t level, uint8_t sizeClass) {
        const cell_line_point a = at_;
        cell_line_point b = a;
        // The minor size is at most the major size, so the minor coordinate moves by one at most.
        remainder_ += minorSize_;
        int32_t minorMove = 0;
        if (remainder_ >= majorSize_) {
            remainder_ -= majorSize_;
            minorMove = minorStep_;
        }
        (alongX_ ? b.x : b.y) += majorStep_;
        (alongX_ ? b.y : b.x) += minorMove;
        const bool diagonal = a.x != b.x && a.y != b.y;
        const bool ok = usable(map, level, b.x, b.y, sizeClass) &&
                        (!diagonal || (usable(map, level, a.x, b.y, sizeClass) &&
                                       usable(map, level, b.x, a.y, sizeClass)));
        if (!ok) {
            open_ = false;
            return false;
        }
        at_ = b;
        width += stepLength_;
        if (++next_ >= majorSize_) open_ = false;
        return true;
    }
    float width = 0.0f;

private:
    cell_line_point at_{0, 0};
    bool alongX_ = false;
    int32_t majorStep_ = 1;
    int32_t minorStep_ = 1;
    int64_t majorSize_ = 0;
    int64_t minorSize_ = 0;
    // The remainder of i * minor size over the major size, for the cell reached (cell i).
    int64_t remainder_ = 0;
    int64_t next_ = 1;
    float stepLength_ = 1.0f;
    bool open_ = false;
};

cell_line_point truncated(vec2 p) {
    return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)};
}

// A span of no room, at the element itself.
formation_span collapsed(const path_element& at) {
    const cell_line_point p{at.cell.x, at.cell.y};
    return {p, p, 0.0f, 0.0f};
}

// The cells of the line between two cells, both ends included.
int64_t line_cells(cell_line_point from, cell_line_point to) {
    return cell_line_stepper(from.x, from.y, to.x, to.y, true).count();
}

void append_line(std::vector<cell_line_point>& cells, cell_line_point from, cell_line_point to) {
    const cell_line_stepper stepper(from.x, from.y, to.x, to.y, true);
    for (int64_t i = 0; i < stepper.count(); ++i) {
        const cell_line_point p = stepper.point(i);
        if (cells.empty() || cells.back().x != p.x || cells.back().y != p.y) cells.push_back(p);
    }
}

void trace_segment_edges(const cpathmap& map, uint8_t sizeClass, bool firstSide,
                         std::vector<segment>& segments, const formation_clear_box* clear) {
    for (segment& s : segments) {
        if (s.to.kind == path_step_teleport) continue;
        const cell_line_point from{s.from.cell.x, s.from.cell.y}, to{s.to.cell.x, s.to.cell.y};
        if (firstSide)
            trace_edge(map, s.from_span.first, from, to, s.to_span.first, s.from.cell.level, sizeClass,
                       s.first_edge, clear);
        else
            trace_edge(map, s.from_span.second, from, to, s.to_span.second, s.from.cell.level, sizeClass,
                       s.second_edge, clear);
    }
}

// Caps and corner cells where one step meets the next.
void build_joints(const cpathmap& map, uint8_t sizeClass, std::vector<segment>& segments) {
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        segment& a = segments[i];
        segment& b = segments[i + 1];
        a.turn = a.d.x * b.d.y - a.d.y * b.d.x > 0.0f;
        if (a.to.kind != path_step_walk || b.to.kind == path_step_teleport) continue;
        const vec2 sum = a.d + b.d;
        // A full turn back has no bisector: the caps stay open.
        if (dot(sum, sum) == 0.0f) continue;
        const vec2 m = normalised(sum);
        const vec2 to = of(a.to.cell);
        a.end_cap = {m, -dot(to, m)};
        b.start_cap = a.end_cap;
        const cell_line_point toCell{a.to.cell.x, a.to.cell.y};
        const cell_line_point outFrom = a.turn ? a.to_span.first : a.to_span.second;
        const cell_line_point outTo = a.turn ? b.from_span.first : b.from_span.second;
        trace_edge(map, outFrom, toCell, toCell, outTo, a.to.cell.level, sizeClass, a.corner);
        if (a.corner.size() == 1) a.corner.clear();
    }
}

path_element lane_point(vec2 p, int32_t level, int32_t kind,
                        const std::shared_ptr<cpath_portal_owner>& owner) {
    path_element e;
    e.cell = {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), level};
    e.kind = kind;
    e.owner = owner;
    return e;
}

bool same_place(const path_element& a, const path_element& b) {
    return a.cell.x == b.cell.x && a.cell.y == b.cell.y;
}

// The point replaces a last element at the same place.
void put_replacing(std::vector<path_element>& lane, path_element e) {
    if (!lane.empty() && same_place(lane.back(), e)) lane.pop_back();
    lane.push_back(std::move(e));
}

// The point is added unless the last element stands at the same place.
void put_adding(std::vector<path_element>& lane, path_element e) {
    if (lane.empty() || !same_place(lane.back(), e)) lane.push_back(std::move(e));
}

vec2 span_point(const formation_span& span, float t) {
    return t * of(span.second) + (1.0f - t) * of(span.first);
}

// The point at projection p on the edge between its previous and its current cell.
vec2 on_edge_at(const std::vector<cell_line_point>& edge, size_t current, vec2 d, float p) {
    if (edge.empty()) return {0.0f, 0.0f};
    const size_t cur = std::min(current, edge.size() - 1);
    const size_t prev = cur > 0 ? cur - 1 : 0;
    const vec2 a = of(edge[prev]), b = of(edge[cur]);
    const float pa = dot(d, a), pb = dot(d, b);
    if (pa == pb) return b;
    return lerp(a, b, std::clamp((p - pa) / (pb - pa), 0.0f, 1.0f));
}

// The pairs of points across the band, in the order of their projection along the step.
template <class Visit> void walk_edges(const segment& s, Visit&& visit) {
    const std::vector<cell_line_point>& e1 = s.first_edge;
    const std::vector<cell_line_point>& e2 = s.second_edge;
    size_t i = 0, j = 0;
    while (i < e1.size() || j < e2.size()) {
        const float p1 = i < e1.size() ? dot(s.d, of(e1[i])) : 0.0f;
        const float p2 = j < e2.size() ? dot(s.d, of(e2[j])) : 0.0f;
        if (i < e1.size() && j < e2.size() && p1 == p2) {
            visit(of(e1[i++]), of(e2[j++]));
        } else if (j >= e2.size() || (i < e1.size() && p1 < p2)) {
            visit(of(e1[i]), e2.empty() ? of(e1[i]) : on_edge_at(e2, j, s.d, p1));
            ++i;
        } else {
            visit(e1.empty() ? of(e2[j]) : on_edge_at(e1, i, s.d, p2), of(e2[j]));
            ++j;
        }
    }
}

// Where the line r-q crosses the cap's line; q when they run parallel.
vec2 crossing(const cap& c, vec2 r, vec2 q) {
    const float along = dot(c.normal, q - r);
    if (along == 0.0f) return q;
    const float s = (-c.offset - dot(c.normal, r)) / along;
    return r + s * (q - r);
}

void fill_segment(const segment& s, formation_lane_map& lanes) {
    const int32_t level = s.from.cell.level;
    if (s.to.kind == path_step_teleport) {
        for (auto& [t, lane] : lanes)
            put_replacing(lane, s.from);
        return;
    }
    // Per lane, the last point found before the start cap.
    std::map<float, vec2> remembered;
    for (auto& [t, lane] : lanes) {
        const vec2 p = span_point(s.from_span, t);
        if (!s.start_cap.behind(p))
            remembered[t] = p;
        else if (s.end_cap.before(p))
            put_replacing(lane, lane_point(p, level, s.from.kind, s.from.owner));
    }
    walk_edges(s, [&](vec2 first, vec2 second) {
        for (auto& [t, lane] : lanes) {
            const vec2 q = t * second + (1.0f - t) * first;
            if (!s.start_cap.behind(q)) {
                remembered[t] = q;
                continue;
            }
            if (const auto r = remembered.find(t); r != remembered.end()) {
                put_replacing(
                    lane, lane_point(crossing(s.start_cap, r->second, q), level, s.from.kind, s.from.owner));
                remembered.erase(r);
            }
            if (s.end_cap.before(q)) put_adding(lane, lane_point(q, level, path_step_walk, nullptr));
        }
    });
    if (s.to.kind != path_step_walk || s.corner.empty()) return;
    const float w1 = s.to_span.first_width, w2 = s.to_span.second_width;
    const vec2 to = of(s.to.cell);
    for (auto& [t, lane] : lanes) {
        const float g = s.turn ? w1 - t * (w1 + w2) : t * (w1 + w2) - w1;
        if (!(g > 0.0f)) continue;
        const float divisor = s.turn ? w1 : w2;
        const float f = divisor > 0.0f ? g / divisor : 0.0f;
        for (const cell_line_point c : s.corner)
            put_adding(lane, lane_point(to + f * (of(c) - to), s.to.cell.level, path_step_walk, nullptr));
    }
}

// About how many cells the edges of all steps cover: each step's length and the band's width.
size_t traced_cells(const std::vector<segment>& segments) {
    size_t cells = 0;
    for (const segment& s : segments) {
        const int64_t dx = std::abs(static_cast<int64_t>(s.to.cell.x) - s.from.cell.x);
        const int64_t dy = std::abs(static_cast<int64_t>(s.to.cell.y) - s.from.cell.y);
        cells += static_cast<size_t>(std::max(dx, dy)) +
                 static_cast<size_t>(s.from_span.first_width + s.from_span.second_width);
    }
    return 2 * cells;
}

} // namespace

formation_span lateral_span(const cpathmap& map, const path_element& at, path_point2 normal, float width,
                            uint8_t sizeClass) {
    const vec2 p = of(at.cell);
    const vec2 n{normal.x, normal.y};
    if (at.kind == path_step_lift) {
        if (const auto* lift = dynamic_cast<const cpath_lift*>(at.owner.get())) {
            const vec2 u{lift->direction().x, lift->direction().y};
            const vec2 a{lift->a().x, lift->a().y}, b{lift->b().x, lift->b().y};
            float rb = std::min(width, std::abs(dot(u, b) - dot(u, p)));
            float ra = std::min(width, std::abs(dot(u, a) - dot(u, p)));
            if (ra + rb >= width && ra + rb > 0.0f) {
                const float scale = width / (ra + rb);
                ra *= scale;
                rb *= scale;
            }
            formation_span span{truncated(p + rb * u), truncated(p - ra * u), rb, ra};
            if (dot(n, u) < 0.0f) {
                std::swap(span.first, span.second);
                std::swap(span.first_width, span.second_width);
            }
            return span;
        }
    }
    span_ray first(p, p + (width + 3.0f) * n), second(p, p - (width + 3.0f) * n);
    const int32_t level = at.cell.level;
    while (first.open() || second.open()) {
        for (span_ray* ray : {&first, &second}) {
            if (!ray->open()) continue;
            ray->step(map, level, sizeClass);
            const float total = first.width + second.width;
            if (total >= width) {
                if (total > 0.0f) {
                    first.width *= width / total;
                    second.width *= width / total;
                }
                first.close();
                second.close();
                break;
            }
        }
    }
    return {truncated(p + first.width * n), truncated(p - second.width * n), first.width, second.width};
}

void trace_edge(const cpathmap& map, cell_line_point sideFrom, cell_line_point from, cell_line_point to,
                cell_line_point sideTo, int32_t level, uint8_t sizeClass, std::vector<cell_line_point>& out,
                const formation_clear_box* clear) {
    out.clear();
    const bool onMap = static_cast<uint32_t>(level) < static_cast<uint32_t>(map.level_count());
    // The three lines meet end to end, each line's cells differ from one to the next, so the polyline
    // has this many cells from sideFrom to sideTo: an open line between its ends is found before the
    // cells are listed.
    const auto open = [&] {
        if (clear && clear->holds({sideFrom.x, sideFrom.y, level}, {sideTo.x, sideTo.y, level})) return true;
        return !map.grid(level).is_line_blocked(sideFrom, sideTo, sizeClass);
    };
    if (onMap && line_cells(sideFrom, from) + line_cells(from, to) + line_cells(to, sideTo) - 2 > 3 &&
        open()) {
        out = {sideFrom, sideTo};
        return;
    }
    append_line(out, sideFrom, from);
    append_line(out, from, to);
    append_line(out, to, sideTo);
    if (!onMap) return;
    const cpathmap_grid& grid = map.grid(level);
    if (out.size() <= 2) return;
    for (size_t i = out.size() - 2; i >= 1 && i + 1 < out.size(); --i)
        if (!grid.is_line_blocked(out[i - 1], out[i + 1], sizeClass))
            out.erase(out.begin() + static_cast<ptrdiff_t>(i));
    std::vector<path_element> cells;
    cells.reserve(out.size());
    for (const cell_line_point c : out)
        cells.push_back({{c.x, c.y, level}, path_step_walk, nullptr});
    smooth_path_forward(map, sizeClass, cells);
    smooth_path_backward(map, sizeClass, cells);
    smooth_path_forward(map, sizeClass, cells);
    out.clear();
    for (const path_element& e : cells)
        out.push_back({e.cell.x, e.cell.y});
}

void build_lanes(const cpathmap& map, uint8_t sizeClass, const std::vector<path_element>& leader,
                 formation_lane_map& lanes, float width, size_t threadedFrom, formation_clear_box* clear,
                 int64_t clearCellsPerSpan) {
    if (leader.size() < 2) return;
    std::vector<segment> segments(leader.size() - 1);
    for (size_t i = 0; i + 1 < leader.size(); ++i) {
        segment& s = segments[i];
        s.from = leader[i];
        s.to = leader[i + 1];
        s.d = normalised(of(s.to.cell) - of(s.from.cell));
        s.start_cap = {s.d, NoCap};
        s.end_cap = {s.d, -NoCap};
        const path_point2 n{s.d.y, -s.d.x};
        const bool jumps = s.to.kind == path_step_teleport;
        s.from_span = jumps || s.from.kind == path_step_teleport
                          ? collapsed(s.from)
                          : lateral_span(map, s.from, n, width, sizeClass);
        const bool nextJumps = i + 2 < leader.size() && leader[i + 2].kind == path_step_teleport;
        s.to_span = jumps || nextJumps ? collapsed(s.to) : lateral_span(map, s.to, n, width, sizeClass);
    }
    if (clear) {
        for (const segment& s : segments)
            for (const formation_span* span : {&s.from_span, &s.to_span}) {
                clear->include(span->first.x, span->first.y);
                clear->include(span->second.x, span->second.y);
            }
        const int32_t level = leader.front().cell.level;
        if (static_cast<uint32_t>(level) < static_cast<uint32_t>(map.level_count()))
            clear->settle(map.grid(level), map.areas(), sizeClass, clearCellsPerSpan * clear->span());
    }
    // The edge threads write only their own edge lists, the joints only caps, turns and corners, so
    // traced on the calling thread or on two threads the lanes come out the same.
    if (traced_cells(segments) >= threadedFrom) {
        std::thread firstEdge(trace_segment_edges, std::cref(map), sizeClass, true, std::ref(segments),
                              clear);
        std::thread secondEdge(trace_segment_edges, std::cref(map), sizeClass, false, std::ref(segments),
                               clear);
        build_joints(map, sizeClass, segments);
        firstEdge.join();
        secondEdge.join();
    } else {
        trace_segment_edges(map, sizeClass, true, segments, clear);
        trace_segment_edges(map, sizeClass, false, segments, clear);
        build_joints(map, sizeClass, segments);
    }
    // Every lane gets at most a point per span, edge point and corner cell of each step, and the end.
    size_t points = 1;
    for (const segment& s : segments)
        points += 1 + s.first_edge.size() + s.second_edge.size() + s.corner.size();
    for (auto& [t, lane] : lanes)
        lane.reserve(lane.size() + points);
    for (const segment& s : segments)
        fill_segment(s, lanes);
    const segment& last = segments.back();
    for (auto& [t, lane] : lanes)
        put_replacing(
            lane, lane_point(span_point(last.to_span, t), last.to.cell.level, last.to.kind, last.to.owner));
}
