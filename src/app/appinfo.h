// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Identity of the program, shared by start-up, the window title and the about box.
namespace AppInfo {
inline constexpr char organizationName[] = "quillion.example";
inline constexpr char applicationName[] = "VireoCfg";
inline constexpr char version[] = VIREOCFG_VERSION;
inline constexpr char windowIcon[] = "://vireocfg.ico";
inline constexpr char languageKey[] = "UI/Language";
inline constexpr char catalogueFolder[] = "lang";
} // namespace AppInfo
