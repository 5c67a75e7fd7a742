#pragma once
// Letter case of byte texts: only the ASCII letters a to z and A to Z change.

#include <string>
#include <string_view>

// The text with a..z turned into A..Z.
std::string UpperCase(std::string_view text);
// Whether the texts are equal when ASCII letter case is ignored.
bool SameText(std::string_view a, std::string_view b);
// The position of the first occurrence of part in text, ignoring ASCII case;
// npos when there is none or part is empty.
size_t FindText(std::string_view text, std::string_view part);
// Whether text begins with a non-empty prefix, ignoring ASCII case.
bool StartsWithText(std::string_view text, std::string_view prefix);
