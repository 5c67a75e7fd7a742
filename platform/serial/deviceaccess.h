#pragma once
// What a user can do about a serial device the system does not let them use.

#include <string>

// Advice for a user refused permission to open device: the group whose
// members may use it, and that the user must join it and log in again; empty
// when the system cannot say who may use it.
std::string DeniedAccessAdvice(const std::string& device);
