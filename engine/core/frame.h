// The frame and the fixed step.
//
// A frame is Quellmar_StartFrame, Quellmar_Run, the launcher's message drain and Quellmar_EndFrame.
// EndFrame measures the wall time since StartFrame, scales it by the game speed, caps it at one step
// (2,500,000 units of 100 ns) and adds it to the step accumulator, itself capped at one step. Run
// starts at most one step when the accumulator holds a whole step, so a slow frame rate slows the
// game instead of running catch-up steps. A step is started on the scenario's worker at the end of
// one Run and finished (joined) at the start of the next step's Run; between them the main thread
// draws the scene copy that was swapped last. Scenario changes and saves happen in StartFrame, only
// right after a frame in which a step was due.
#pragma once

// Writes every pending saved game; called by Quellmar_StartFrame and at take-down.
void SavePendingGame();
