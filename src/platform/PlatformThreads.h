#pragma once
// Which thread is the GUI thread, and how a worker hands work to it.

#include <functional>

// True on the thread that started the program (or the one last marked).
bool IsMainThread();
// Declares the calling thread the main thread; the GUI start-up calls it.
void MarkMainThread();

// Runs fn on the main thread and waits until it has run. Without an
// installed dispatcher (console runs, tests) fn runs on the calling thread.
void RunOnMainThreadBlocking(const std::function<void()>& fn);

using TMainThreadDispatcher = std::function<void(const std::function<void()>&)>;
// Installs the GUI's dispatcher; an empty one restores the inline default.
void SetMainThreadDispatcher(TMainThreadDispatcher dispatcher);

// Sleeps the calling thread for ms milliseconds.
void SleepMs(unsigned ms);
