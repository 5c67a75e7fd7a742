/*
 * Answers both RS-485 calls with Unsupported for ports that do not override them, touching
 * nothing.
 */
#include "platform/serial/serialport.h"

SerialStatus SerialPort::SetRs485Mode(const Rs485Mode&) {
  return {SerialError::Unsupported, 0, "set the RS-485 mode: not supported by this port"};
}

SerialStatus SerialPort::GetRs485Mode(Rs485Mode&) {
  return {SerialError::Unsupported, 0, "read the RS-485 mode: not supported by this port"};
}
