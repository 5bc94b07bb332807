// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "vireo.ctl": what vireoctl decides on the way (locks, selection), shown with -v.
Q_DECLARE_LOGGING_CATEGORY(vireoCtl)
