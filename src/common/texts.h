/*
 * Constant strings the presentation shows: group name, title phrase, window title and the closing
 * text.
 */
#pragma once
// The presentation's constant texts.

#include <string_view>

inline constexpr std::string_view groupName = "vorn";
inline constexpr std::string_view presentsText = "presents";
inline constexpr std::string_view titlePhrase = "Paint it warm and bright";
// Six lines, the fourth empty.
inline constexpr std::string_view endText = "GLOWes\nto\nall!\n\nv o r n\n2 0 0 9";

inline constexpr std::string_view demoTitle = "vorn - Paint It Warm and Bright";
