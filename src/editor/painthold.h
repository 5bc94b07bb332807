// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// The first read fills the form answer by answer; repainting it after each answer costs more
// than the answers themselves. The form's repaints are held from the end of its first paint
// (so the first frame shows it as built) until the hold is released, which repaints it once.
// Values are still set as they arrive; only their painting waits.
void holdPaintsAfterFirstPaint(QWidget *widget);
// Ends the hold, if any; nothing happens to a widget that is not held.
void releasePaints(QWidget *widget);
