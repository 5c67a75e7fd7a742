/*
 * Sets and reads a tty's speed as a plain number through termios2, where BOTHER tells the kernel
 * to use the speed fields instead of a fixed rate code.
 */
#include "platform/serial/serialbaud_posix.h"

// <asm/termbits.h> clashes with <termios.h>: this is the one file that includes it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "platform/serial/eintr_posix.h"

int SetBaudRate(int fd, std::uint32_t baud) {
  termios2 settings{};
  if (RetryOnEintr([&] { return ioctl(fd, TCGETS2, &settings); }) != 0) return errno;
  // Clears the old codes of both directions, as leftover bits would mix with BOTHER.
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = baud;
  settings.c_ospeed = baud;
  if (RetryOnEintr([&] { return ioctl(fd, TCSETS2, &settings); }) != 0) return errno;
  return 0;
}

int GetBaudRate(int fd, std::uint32_t& baud) {
  termios2 settings{};
  if (RetryOnEintr([&] { return ioctl(fd, TCGETS2, &settings); }) != 0) return errno;
  baud = settings.c_ospeed;
  return 0;
}
