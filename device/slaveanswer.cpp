/*
 * Turns one received Modbus RTU frame into the reply a slave gives. AnswerAsSlave checks length,
 * CRC and address, then passes the function code and the bytes between it and the CRC to Handle,
 * which picks the handler. A handler checks the whole request before it writes, so a refused
 * request leaves the table as it was. Handlers give a Pdu without address or CRC; AnswerAsSlave
 * adds both, or has ModbusExceptionReply build the refusal. Nothing is kept between frames but the
 * caller's table.
 */
#include "device/slaveanswer.h"

#include <algorithm>

#include "modbus/crc.h"

namespace {

enum Exception : uint8_t { kIllegalFunction = 1, kIllegalAddress = 2, kIllegalValue = 3 };

// Largest quantities a request may ask for, as the protocol bounds them.
constexpr unsigned kMaxReadBits = 2000, kMaxReadRegisters = 125;
// The write block of function 17 is two registers shorter than that of function 10 because its
// request also carries a 4-byte read range: 1 + 5 + 2 * 123 and 1 + 9 + 2 * 121 both come to 252
// bytes, within the 253 a Modbus PDU may have.
constexpr unsigned kMaxWriteBits = 1968, kMaxWriteRegisters = 123, kMaxReadWriteWrites = 121;

// Reads a big-endian word: bytes 01 2C give 300. The casts to uint8_t keep a byte from 0x80 up
// from being sign-extended where char is signed. The caller makes sure that at + 1 lies inside
// `data`.
uint16_t Word(std::string_view data, size_t at) {
  return uint16_t(uint8_t(data[at]) << 8 | uint8_t(data[at + 1]));
}
void AppendWord(std::string& out, uint16_t value) {
  out += char(value >> 8);
  out += char(value & 0xFF);
}

// One request's handling: the reply's PDU (function and data) or an exception.
struct Pdu {
  std::string body;       // function and data of the reply
  uint8_t exception = 0;  // nonzero: answer with this exception instead
};
Pdu Fail(uint8_t code) {
  return {{}, code};
}

Pdu ReadBits(uint8_t function, std::string_view data, const SlaveTable& table,
             SlaveTableKind kind) {
  if (data.size() != 4) return Fail(kIllegalValue);
  const uint16_t first = Word(data, 0), count = Word(data, 2);
  if (count < 1 || count > kMaxReadBits) return Fail(kIllegalValue);
  // Once the range is covered, Get finds a value for each address in it, which is why the loop
  // dereferences the result unchecked.
  if (!table.Covers(kind, first, count)) return Fail(kIllegalAddress);
  // The byte count rounds up: 10 bits take 2 bytes. The 2000 bits allowed take 250, which still
  // fits the one-byte count.
  std::string body{char(function), char((count + 7) / 8)};
  body.resize(2 + (count + 7) / 8, '\0');
  // The first address goes into the lowest bit of the first data byte. With 10 bits, i = 9 lands
  // in body[3], bit 1; the unused high bits stay 0 from the resize.
  for (unsigned i = 0; i < count; ++i)
    if (*table.Get(kind, uint16_t(first + i))) body[2 + i / 8] |= char(1 << (i % 8));
  return {body};
}

void AppendRegisters(std::string& body, const SlaveTable& table, SlaveTableKind kind,
                     uint16_t first, unsigned count) {
  // The count is in bytes, not registers; the limit of 125 registers gives 250, so it fits one
  // byte.
  body += char(2 * count);
  for (unsigned i = 0; i < count; ++i)
    AppendWord(body, *table.Get(kind, uint16_t(first + i)));
}

Pdu ReadRegisters(uint8_t function, std::string_view data, const SlaveTable& table,
                  SlaveTableKind kind) {
  if (data.size() != 4) return Fail(kIllegalValue);
  const uint16_t first = Word(data, 0), count = Word(data, 2);
  if (count < 1 || count > kMaxReadRegisters) return Fail(kIllegalValue);
  if (!table.Covers(kind, first, count)) return Fail(kIllegalAddress);
  std::string body{char(function)};
  AppendRegisters(body, table, kind, first, count);
  return {body};
}

// 05 and 06: the reply repeats the request.
Pdu WriteSingle(uint8_t function, std::string_view data, SlaveTable& table, SlaveTableKind kind) {
  if (data.size() != 4) return Fail(kIllegalValue);
  const uint16_t address = Word(data, 0), value = Word(data, 2);
  // A coil is switched by exactly FF00 (on) or 0000 (off); the table then keeps FF00 as 1. A
  // holding register takes any value.
  if (kind == SlaveTableKind::Coil && value != 0x0000 && value != 0xFF00)
    return Fail(kIllegalValue);
  // Set would add a missing address, so the address has to be looked up first or a write could
  // enlarge the table.
  if (!table.Get(kind, address)) return Fail(kIllegalAddress);
  table.Set(kind, address, value);
  return {char(function) + std::string(data)};
}

Pdu WriteCoils(uint8_t function, std::string_view data, SlaveTable& table) {
  if (data.size() < 5) return Fail(kIllegalValue);
  const uint16_t first = Word(data, 0), count = Word(data, 2);
  const size_t bytes = uint8_t(data[4]);
  // The byte count must agree with both the quantity and the real length: 10 coils need bytes = 2
  // and 7 bytes of data. This also keeps data[5 + i / 8] in the loop within bounds.
  if (count < 1 || count > kMaxWriteBits || bytes != (count + 7u) / 8 || data.size() != 5 + bytes)
    return Fail(kIllegalValue);
  if (!table.Covers(SlaveTableKind::Coil, first, count)) return Fail(kIllegalAddress);
  for (unsigned i = 0; i < count; ++i)
    table.Set(SlaveTableKind::Coil, uint16_t(first + i), (uint8_t(data[5 + i / 8]) >> (i % 8)) & 1);
  // The reply repeats the start address and quantity, not the values.
  return {char(function) + std::string(data.substr(0, 4))};
}

// Checks a block of register values; gives 0 or the exception.
uint8_t CheckRegisterBlock(std::string_view data, size_t at, unsigned maximum,
                           const SlaveTable& table) {
  // `at` is where the block starts: 0 for function 10, 4 for function 17, whose read range comes
  // first. The caller has checked that at + 5 bytes are there.
  const uint16_t first = Word(data, at), count = Word(data, at + 2);
  const size_t bytes = uint8_t(data[at + 4]);
  if (count < 1 || count > maximum || bytes != 2u * count || data.size() != at + 5 + bytes)
    return kIllegalValue;
  if (!table.Covers(SlaveTableKind::Holding, first, count)) return kIllegalAddress;
  return 0;
}
// Expects a block that CheckRegisterBlock has accepted; lengths and addresses are not checked
// again here.
void WriteRegisterBlock(std::string_view data, size_t at, SlaveTable& table) {
  const uint16_t first = Word(data, at), count = Word(data, at + 2);
  for (unsigned i = 0; i < count; ++i)
    table.Set(SlaveTableKind::Holding, uint16_t(first + i), Word(data, at + 5 + 2 * i));
}

Pdu WriteRegisters(uint8_t function, std::string_view data, SlaveTable& table) {
  if (data.size() < 5) return Fail(kIllegalValue);
  if (const uint8_t code = CheckRegisterBlock(data, 0, kMaxWriteRegisters, table))
    return Fail(code);
  WriteRegisterBlock(data, 0, table);
  return {char(function) + std::string(data.substr(0, 4))};
}

// 17: writes first, then reads, as one operation.
Pdu ReadWriteRegisters(uint8_t function, std::string_view data, SlaveTable& table) {
  // 9 bytes are the read range (4), then the write block's address, quantity and byte count (5).
  if (data.size() < 9) return Fail(kIllegalValue);
  const uint16_t readFirst = Word(data, 0), readCount = Word(data, 2);
  if (readCount < 1 || readCount > kMaxReadRegisters) return Fail(kIllegalValue);
  if (const uint8_t code = CheckRegisterBlock(data, 4, kMaxReadWriteWrites, table))
    return Fail(code);
  // The read range is checked before the write, so that an exception means nothing was written.
  if (!table.Covers(SlaveTableKind::Holding, readFirst, readCount)) return Fail(kIllegalAddress);
  WriteRegisterBlock(data, 4, table);
  std::string body{char(function)};
  // Reading after the write shows the new values where the ranges overlap: writing 5 to register
  // 10 and reading register 10 gives 5.
  AppendRegisters(body, table, SlaveTableKind::Holding, readFirst, readCount);
  return {body};
}

// Function 17 is left out although it writes, so a broadcast of it changes nothing.
bool IsWrite(uint8_t function) {
  return function == 0x05 || function == 0x06 || function == 0x0F || function == 0x10;
}

Pdu Handle(uint8_t function, std::string_view data, SlaveTable& table) {
  switch (function) {
    case 0x01:
      return ReadBits(function, data, table, SlaveTableKind::Coil);
    case 0x02:
      return ReadBits(function, data, table, SlaveTableKind::Discrete);
    case 0x03:
      return ReadRegisters(function, data, table, SlaveTableKind::Holding);
    case 0x04:
      return ReadRegisters(function, data, table, SlaveTableKind::Input);
    case 0x05:
      return WriteSingle(function, data, table, SlaveTableKind::Coil);
    case 0x06:
      return WriteSingle(function, data, table, SlaveTableKind::Holding);
    case 0x0F:
      return WriteCoils(function, data, table);
    case 0x10:
      return WriteRegisters(function, data, table);
    case 0x17:
      return ReadWriteRegisters(function, data, table);
    default:
      return Fail(kIllegalFunction);
  }
}

}  // namespace

std::string ModbusExceptionReply(std::string_view request, uint8_t code) {
  // Function 03 comes back as 83, which is how the master tells a refusal from data.
  return WithModbusCrc(std::string{request[0], char(uint8_t(request[1]) | 0x80), char(code)});
}

SlaveAnswer AnswerAsSlave(std::string_view frame, const std::vector<uint8_t>& addresses,
                          SlaveTable& table) {
  // 4 bytes are address, function and CRC, the shortest frame possible; the check also keeps
  // frame.size() - 4 below from wrapping around.
  if (frame.size() < 4 || !EndsWithModbusCrc(frame)) return {};
  const uint8_t address = uint8_t(frame[0]), function = uint8_t(frame[1]);
  const bool broadcast = address == 0;
  if (!broadcast && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
    return {};
  if (broadcast) {
    // Only writes make sense to everyone at once; nobody answers them.
    if (IsWrite(function)) Handle(function, frame.substr(2, frame.size() - 4), table);
    // The handler's Pdu is dropped, so a refused broadcast ends as Done just like one carried out.
    return {SlaveAnswer::Kind::Done, {}};
  }
  const Pdu pdu = Handle(function, frame.substr(2, frame.size() - 4), table);
  if (pdu.exception) return {SlaveAnswer::Kind::Reply, ModbusExceptionReply(frame, pdu.exception)};
  // The reply carries the address that was asked; all the addresses share one table.
  return {SlaveAnswer::Kind::Reply, WithModbusCrc(char(address) + pdu.body)};
}
