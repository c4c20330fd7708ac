#pragma once

// The questions the window asks before a click would lose a batch. Both go
// through ShowMessageBox, so tests answer them with the recorder.

// Closing the window while a batch runs (paused false) or waits for Continue
// (paused true). True: close, the batch stops before its next number.
[[nodiscard]] bool ConfirmCloseDuringBatch(bool paused);

// Send pressed while a batch waits for Continue.
enum class PausedSendChoice {
    StartOver, // a new batch from the first line (the paused one is dropped)
    Continue,  // the paused batch goes on where it stopped
    Nothing,   // the box was cancelled: nothing changes
};
[[nodiscard]] PausedSendChoice AskSendWhilePaused();
