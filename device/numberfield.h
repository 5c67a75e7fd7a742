#pragma once
// Whole numbers as the device settings and table files write them: decimal,
// or hexadecimal after "0x".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The value of `text` (blanks around it allowed) when it is a number of at
// most `maximum`; none otherwise.
std::optional<uint32_t> ParseNumberField(std::string_view text, uint32_t maximum);
// `text` without the blanks, tabs and carriage returns around it.
std::string_view TrimField(std::string_view text);
