#pragma once
// Calls that worker threads hand to the GUI thread. A worker that must wait
// for its call (a calculation's completion, a repaint) queues it here; the
// event loop runs the queue, and so does a GUI thread that is itself waiting
// for that worker (RunGuiCallsUntil), so the two never wait on each other.

#include <chrono>
#include <functional>

// Runs fn on the GUI thread and waits until it has run; on the GUI thread
// itself fn runs at once. An exception of fn comes back to the caller.
void CallOnGuiThreadAndWait(const std::function<void()>& fn);
// Queues fn for the GUI thread without waiting (reports of workers).
void PostGuiCall(std::function<void()> fn);
// Runs every queued call; GUI thread only. Returns how many ran.
int RunPendingGuiCalls();
// GUI thread: for about Ms milliseconds, runs the queued calls and the
// event loop's events (a window placed again once its frame settles, the
// renderer's hand-overs).
void HandleGuiEventsFor(int ms);
// GUI thread: runs queued calls until done() holds or the deadline passes;
// between calls it sleeps until a call is queued or WakeGuiCallWaiters.
// When done() holds, the calls queued before it did have run as well.
// Returns done().
bool RunGuiCallsUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
// A worker changed state that a waiting GUI thread may be watching.
void WakeGuiCallWaiters();
