#pragma once

#include <functional>

// All pacing of the console goes through PumpWait, so tests set the tick to 0
// and never wait for real pacing.
//
// On the UI thread the wait keeps the window live by running the event loop;
// a quit request ends it at once. On any other thread (the sender) it sleeps,
// and AbortWaits() ends every such wait at once, for shutdown.

inline constexpr int kMaxWaitTicks = 39045157;

void SetTickMs(int ms);
[[nodiscard]] int TickMs();

// Waits ticks x the tick length. 0 or less returns at once; more than
// kMaxWaitTicks counts as kMaxWaitTicks.
void PumpWait(int ticks);
// Waits ms milliseconds with the same rules as PumpWait. Returns false when
// the wait was ended early by AbortWaits() or a quit request.
bool WaitMs(int ms);

// Ends all current and future waits off the UI thread (shutdown).
void AbortWaits();
// Lets waits run again (a new sender after shutdown; tests).
void ResetWaits();
[[nodiscard]] bool WaitsAborted();
// A call that AbortWaits() makes, on the thread that calls it, for a wait that
// runs an event loop and cannot watch the flag (a network request). Returns
// an id for RemoveAbortHook; once that returns, the hook is not running and
// is not called again. A hook added after AbortWaits() is not called.
int AddAbortHook(std::function<void()> hook);
void RemoveAbortHook(int id);
