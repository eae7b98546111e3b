// Marker collision footprints: the blocked path cells of circles and rotated rectangles, the cell
// list box they add to, and the footprints whose frame is undefined.
#include "objects_test_support.h"

#include "objects/g_marker_object.h"
#include "path/gpathmap.h"

#include <limits>

namespace objects_test {
namespace {

// Inclusive cell ranges.
struct CellBox {
    int32_t x0, y0, x1, y1;
    bool operator==(const CellBox&) const = default;
};

class MarkerFootprint : public ObjectsTest {
protected:
    GMarkerObject& MakeMarker(float x, float y, const GVector3& forward = {1, 0, 0}) {
        GMapObjectBase* object = map->NewObject(state, markers.get(), index.NextObjectID("Marker"), {x, y, 0},
                                                0.0f, forward, {0, 0, 1}, 0);
        return *object->As<GMarkerObject>();
    }
    // The blocked cells after stamping into a fresh, open path map; none gives x0 > x1.
    CellBox Stamped(GMarkerObject& marker) {
        gpathmap pathMap(1024.0f, 1024.0f);
        cpathmap_grid& grid = pathMap.grid(0);
        grid.fill_rect(0, 0, grid.width(), grid.height(), 4);
        grid.set_clip(0, 0, grid.width(), grid.height());
        marker.StampCollision(pathMap);
        CellBox box{grid.width(), grid.height(), -1, -1};
        for (int32_t y = 0; y < grid.height(); ++y)
            for (int32_t x = 0; x < grid.width(); ++x)
                if (grid.get(x, y) == 0) {
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x);
                    box.y1 = std::max(box.y1, y);
                }
        return box;
    }
    static std::array<float, 4> Bounds(const GMarkerObject& marker) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        std::array<float, 4> box{inf, inf, -inf, -inf};
        marker.AddToCellBounds(box);
        return box;
    }
    void Rectangle(float halfWidth, float halfLength) {
        markers->CollisionKind = GMarkerObjectTemplate::Rectangle;
        markers->CollisionHalfWidth = halfWidth;
        markers->CollisionHalfLength = halfLength;
    }

    std::shared_ptr<GMarkerObjectTemplate> markers = std::make_shared<GMarkerObjectTemplate>("Marker-Wall");
};

TEST_F(MarkerFootprint, SmallCircleBlocksOnePathCellRadius) {
    GMarkerObject& marker = MakeMarker(200, 200);
    // Radius 8 world units is 1 cell around (25, 25): the four cells whose centres lie within it.
    EXPECT_EQ(Stamped(marker), (CellBox{24, 24, 25, 25}));
    EXPECT_EQ(Bounds(marker), (std::array<float, 4>{192, 192, 208, 208}));
}

TEST_F(MarkerFootprint, CircleIgnoresTheOffsetAndGrowsWithTheLargerScale) {
    markers->CollisionRadius = 10.0f;
    markers->CollisionOffsetX = 100.0f;
    GMarkerObject& marker = MakeMarker(200, 200);
    marker.Scale = {1.0f, 2.0f, 1.0f};
    EXPECT_EQ(Bounds(marker), (std::array<float, 4>{180, 180, 220, 220}));
    const CellBox cells = Stamped(marker);
    EXPECT_EQ(cells.x0 + cells.x1, 49) << "centred on the marker's own cell 25";
}

TEST_F(MarkerFootprint, RectangleRaisesShortSidesToOneCellAndScalesAlongForward) {
    struct Case {
        float scale;
        GVector3 forward;
        CellBox cells;
        std::array<float, 4> bounds;
    };
    // Half width 20 along forward, half length 4 raised to 8 along the side, at (200, 200). The
    // grid's quad fill takes rows by their centres and columns up to the one the right edge is in.
    for (const Case& c : {Case{1.0f, {1, 0, 0}, {22, 24, 27, 25}, {180, 192, 220, 208}},
                          Case{1.0f, {-3, 0, 7}, {22, 24, 27, 25}, {180, 192, 220, 208}},
                          Case{2.0f, {1, 0, 0}, {20, 24, 30, 25}, {160, 192, 240, 208}},
                          Case{1.0f, {0, 2, 0}, {24, 22, 26, 27}, {192, 180, 208, 220}}}) {
        Rectangle(20.0f, 4.0f);
        GMarkerObject& marker = MakeMarker(200, 200, c.forward);
        marker.Scale = {c.scale, c.scale, 1.0f};
        EXPECT_EQ(Stamped(marker), c.cells) << c.scale << " " << c.forward[0];
        EXPECT_EQ(Bounds(marker), c.bounds) << "the corners, not beyond";
    }
}

TEST_F(MarkerFootprint, OffsetMovesTheRectangleInTheMarkersFrame) {
    Rectangle(8.0f, 8.0f);
    markers->CollisionOffsetX = 10.0f; // along forward, which points up the y axis
    GMarkerObject& marker = MakeMarker(200, 200, {0, 1, 0});
    EXPECT_EQ(Bounds(marker), (std::array<float, 4>{192, 202, 208, 218}));
}

TEST_F(MarkerFootprint, UndefinedFrameStampsNothing) {
    struct Case {
        GVector3 forward;
        std::array<float, 3> scale;
    };
    for (const Case& c : {Case{{0, 0, 1}, {1, 1, 1}}, Case{{0, 0, 0}, {1, 1, 1}}, Case{{1, 0, 0}, {0, 1, 1}},
                          Case{{1, 0, 0}, {1, 0, 1}}, Case{{1, 0, 0}, {-2, 1, 1}}}) {
        Rectangle(20.0f, 4.0f);
        GMarkerObject& marker = MakeMarker(200, 200, c.forward);
        marker.Forward = c.forward; // a zero forward is not kept by construction
        marker.Scale = c.scale;
        const CellBox cells = Stamped(marker);
        EXPECT_GT(cells.x0, cells.x1) << "nothing blocked";
        EXPECT_EQ(Bounds(marker), (std::array<float, 4>{200, 200, 200, 200})) << "only the position";
    }
    markers->CollisionKind = GMarkerObjectTemplate::Circle;
    GMarkerObject& flat = MakeMarker(200, 200);
    flat.Scale = {0, 0, 1};
    const CellBox cells = Stamped(flat);
    EXPECT_GT(cells.x0, cells.x1) << "a circle of zero scale blocks nothing";
}

TEST_F(MarkerFootprint, CellRestampsOnlyMarkersThatCarryTheCollisionFlag) {
    markers->HasCollision = true;
    GMarkerObject& kept = MakeMarker(200, 200);
    GMarkerObject& removed = MakeMarker(400, 200);
    removed.RemoveCollision();
    gpathmap pathMap(1024.0f, 1024.0f);
    cpathmap_grid& grid = pathMap.grid(0);
    grid.fill_rect(0, 0, grid.width(), grid.height(), 4);
    grid.set_clip(0, 0, grid.width(), grid.height());
    kept.CurrentCell->StampCollisions(pathMap);
    EXPECT_EQ(grid.get(25, 25), 0);
    EXPECT_EQ(grid.get(50, 25), 4);
}

} // namespace
} // namespace objects_test
