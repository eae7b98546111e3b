// ScenarioStep: the simulation step of one scenario: the worker thread that runs it, the scene of each
// map it writes, the step count, the checksum, the pause, and the phases of one step's body.
//
// Design: the frame ends the previous step (joining the worker, or running the body on the main thread
// in single-thread mode), runs the players' input events, swaps the scenes and starts the next worker.
// Each map has two render scenes: the step writes the one the write index names while the frame draws
// the other, and the swap after the join hands the written scenes to the renderer and flips the index.
// With unit AI on, the body runs the queued unit orders, the map cinematics and the triggers; then,
// unless a trigger paused the game, the object update, the maps' updates and (every fourth step) the
// battalion heartbeats, and it mixes the ID counter, one draw of the shared generator and every
// player's resources into the checksum that the peers compare. The path maps catch up on their
// changes after every body, paused or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GScenario;
class LuaState;
struct LuaTable;

// How the step checksum takes in one 32-bit value; the units' updates mix their values the same way.
// t = hash ^ value; p = t * (2 * value + 1), all modulo 2^32; the result is p ^ (p >> 16).
uint32_t MixChecksum(uint32_t hash, uint32_t value);

constexpr uint32_t StepChecksumStart = 97303;
// How many objects made during one object pass the pass still visits; the rest wait for the next
// step, so handlers that keep making objects cannot hold a step for ever.
constexpr size_t ObjectPassCreationMargin = 8192;
// How many more battalions than the pass started with one heartbeat pass may visit.
constexpr size_t BattalionPassCreationMargin = 1024;

// The main state's run-time limit until the step count passes 20.
constexpr uint32_t ScenarioStartTimeLimit = 180000;
constexpr uint32_t ScenarioStartTimeLimitSteps = 20;

// Threads: Start, Join, End and SwapScenes run on the main thread, which alone owns the worker handle
// and the drawn-scene flag. The step count, the checksum and the write index are the step worker's
// while a step runs and the main thread's after the join. The pause is set by triggers on the worker
// while a step runs and by input events on the main thread between steps.
class ScenarioStep {
public:
    // The body reaches the scenario's players, maps, indexes and triggers, and the main script state.
    ScenarioStep(GScenario& scenario, LuaState& mainState);
    // Joins the worker and logs how many bodies ran, their mean time and the last checksum.
    ~ScenarioStep();
    ScenarioStep(const ScenarioStep&) = delete;
    ScenarioStep& operator=(const ScenarioStep&) = delete;

    // Starts the worker on the next step (nothing in single-thread mode); the retired twins of the
    // scene it will write go first.
    void Start();
    void Join();
    // Finishes the previous step: joins the worker (or runs the body here in single-thread mode), then
    // deletes the retired twins and rebuilds the terrain the step changed, where no worker runs.
    void End();
    // After the join: unless the game is paused or waits for its peers, hands each map's written scene
    // to the renderer (the focus map last) and flips the write index; otherwise the drawn scene is
    // marked paused.
    void SwapScenes(bool waitingForPeers);
    // One step's body, as the worker runs it (or the main thread in single-thread mode).
    void Run();

    bool ThreadRunning() const { return worker_ != nullptr; }
    uint32_t Count() const { return count_; }
    // Puts the count at a given step, for checking what is written at that step.
    void SetCount(uint32_t count) { count_ = count; }
    // The scene of each map that the running or next step writes, 0 or 1.
    uint32_t WriteIndex() const { return writeIndex_; }
    // The checksum of the last step that ran unpaused.
    uint32_t Checksum() const { return checksum_; }
    bool Paused() const { return paused_; }
    void SetPaused(bool paused) { paused_ = paused; }
    // Whether the drawn scene is marked paused (it is then drawn with step fraction 1).
    bool DrawnScenePaused() const { return drawnScenePaused_; }

private:
    struct Worker;
    // The body after the start checks, skipped while paused.
    void RunUnpaused();
    // The step's unit work: queued orders, and battalion heartbeats in ID order.
    void RunQueuedUnitOrders();
    void BattalionHeartBeats();
    void UpdateObjects(uint32_t sceneIndex, uint32_t& checksum);
    void WriteInterfaceData();
    // Whether the table holds the entries last written, in the same order.
    bool InterfaceDataUnchanged(const LuaTable& entries) const;

    GScenario& scenario_;
    LuaState& state_;
    std::unique_ptr<Worker> worker_;
    // Single-threaded, Start only marks the step due and End runs it, so both modes run a step
    // between the same two calls and the turn handed over before Start reaches the same step.
    bool singleStepDue_ = false;
    uint32_t writeIndex_ = 0;
    uint32_t count_ = 0;
    uint32_t checksum_ = 0;
    bool paused_ = false;
    bool drawnScenePaused_ = false;
    // Bodies run and their wall-clock time, logged when the scenario goes; never part of game state.
    uint32_t stepsRun_ = 0;
    double bodyMilliseconds_ = 0.0;
    // The text of the InterfaceData file as last written; none before the first write.
    std::optional<std::string> writtenInterfaceData_;
    // The entries behind that text in table order: a key, and its value's tag with the bytes of a text
    // or the bits of a number or boolean. While the table holds the same, no text is built.
    struct InterfaceDataEntry {
        std::string key;
        uint32_t tag = 0;
        uint32_t payload = 0;
        std::string text;
    };
    std::vector<InterfaceDataEntry> writtenInterfaceEntries_;
};
