// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QApplication;

// The one application object of a fuzz target, on the offscreen platform.
// Created on first use and never destroyed; it stays reachable for the leak checker.
namespace FuzzApp {

QApplication &instance();

// Message boxes and dialogs shown so far. None of them waits for input: nested
// event loops return at once, as in the program after it has quit, and a closer
// rejects any dialog that gets to run one anyway.
int dialogsShown();
// Critical message boxes shown so far. The program quits after each one, so a
// target stops feeding an input to the window once this count has grown.
int criticalBoxesShown();

// Delivers events posted during an input (deferred deletes included), so that
// nothing piles up from one input to the next. Timers are left alone: an
// input's run must not depend on the clock.
void settle();

} // namespace FuzzApp
