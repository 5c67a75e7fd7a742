#pragma once
// A short byte string: the most bytes a link sends or receives in one call.

#include <cstddef>

inline constexpr std::size_t kShortStringMax = 255;
