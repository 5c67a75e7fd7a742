#pragma once
// Baud rates through the kernel's arbitrary-rate interface: any rate the
// device takes, standard or not.

#include <cstdint>

// Sets input and output rate to baud; 0, or the errno of the failure.
int SetBaudRate(int fd, std::uint32_t baud);
// The output rate in use; 0, or the errno of the failure.
int GetBaudRate(int fd, std::uint32_t& baud);
