/*
 * Turns one raw Modbus RTU frame into a line of text plus flags for size, CRC, exception and fit.
 * DecodeRtuFrame checks the length, splits off address, function code and CRC, and has FieldsText
 * pick a request and a reply reader from LayoutOf. Each reader gets its own Fields cursor, checks
 * the length before reading and returns nullopt when the data have another shape. When the role
 * allows both, the reply reader is tried after the request reader refuses; data that fit neither
 * appear as a hex dump.
 */
#include "modbus/rtudecode.h"

#include <cstdio>
#include <optional>

#include "hextext/hextext.h"
#include "modbus/crc.h"

namespace {

// The data of a PDU (after the function code), read from the front.
class Fields {
 public:
  explicit Fields(std::string_view data) : data_(data) {}
  size_t Left() const { return data_.size() - at_; }
  bool Has(size_t n) const { return Left() >= n; }
  // Byte and Word do not check for the end, so a caller must first ask Has or Left.
  unsigned Byte() { return uint8_t(data_[at_++]); }
  unsigned Word() {
    // The high byte is read in a statement of its own because the operands of | have no fixed
    // order; 01 2C gives 300.
    const unsigned high = Byte();
    return high << 8 | Byte();
  }
  std::string_view Take(size_t n) {
    const std::string_view piece = data_.substr(at_, n);
    at_ += piece.size();
    return piece;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

using Text = std::optional<std::string>;

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

std::string Raw(std::string_view bytes) {
  std::string dump = HexDump(bytes);
  if (!dump.empty()) dump.pop_back();
  return dump;
}

// "start ×quantity"
std::string Range(unsigned start, unsigned quantity) {
  return std::to_string(start) + " \u00D7" + std::to_string(quantity);
}

// Registers, each as a decimal number.
std::string Registers(Fields& f, size_t count) {
  // The caller makes sure that two bytes per register are left, since Word does not check.
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += (i ? " " : "") + std::to_string(f.Word());
  return out;
}

// Bits of each byte, first bit (lowest) first, a group per byte.
std::string Bits(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (!out.empty()) out += ' ';
    // 0xCD comes out as 10110011. All eight bits are shown, so ten coils sent in two bytes give 16
    // digits.
    for (int bit = 0; bit < 8; ++bit)
      out += (uint8_t(c) >> bit & 1) ? '1' : '0';
  }
  return out;
}

std::string CoilValue(unsigned value) {
  if (value == 0xFF00) return "ON";
  if (value == 0x0000) return "OFF";
  // Another value is shown in hex instead of refused, so the frame still counts as fitting.
  return Hex4(value) + " (not ON or OFF)";
}

// Start and quantity: the request of 01-04, the reply of 0F and 10.
Text StartQuantity(Fields f) {
  if (f.Left() != 4) return std::nullopt;
  const unsigned start = f.Word();
  return Range(start, f.Word());
}

// Byte count and the bytes it counts; nullopt when the count does not match.
std::optional<std::string_view> Counted(Fields& f) {
  if (!f.Has(1)) return std::nullopt;
  const unsigned count = f.Byte();
  // The count must equal what is left, so both cut-off data and trailing bytes are refused.
  if (f.Left() != count) return std::nullopt;
  return f.Take(count);
}

Text ReadBitsReply(Fields f) {
  const auto bytes = Counted(f);
  if (!bytes) return std::nullopt;
  return "\u2192 " + std::to_string(bytes->size()) + " bytes: " + Bits(*bytes);
}

Text ReadRegistersReply(Fields f) {
  const auto bytes = Counted(f);
  // Registers are two bytes each, so an odd count is refused: 04 00 0A 01 02 reads as 10 and 258,
  // while 03 00 0A 01 does not fit.
  if (!bytes || bytes->size() % 2) return std::nullopt;
  Fields values(*bytes);
  return "\u2192 " + std::to_string(bytes->size() / 2) +
         " registers: " + Registers(values, bytes->size() / 2);
}

Text WriteSingleCoil(Fields f) {
  if (f.Left() != 4) return std::nullopt;
  // 00 AC FF 00 gives "172 = ON".
  const unsigned address = f.Word();
  return std::to_string(address) + " = " + CoilValue(f.Word());
}

Text WriteSingleRegister(Fields f) {
  if (f.Left() != 4) return std::nullopt;
  const unsigned address = f.Word();
  return std::to_string(address) + " = " + std::to_string(f.Word());
}

Text Nothing(Fields f) {
  // An empty text means that the data fit and there is nothing to show, while nullopt means that
  // they do not fit; Join later skips the empty text.
  return f.Left() == 0 ? Text("") : std::nullopt;
}

Text ExceptionStatusReply(Fields f) {
  if (f.Left() != 1) return std::nullopt;
  return "\u2192 status " + Hex2(f.Byte());
}

// Gives an empty name for an unlisted sub-function; Diagnostics then shows the number alone.
std::string_view DiagnosticName(unsigned sub) {
  switch (sub) {
    case 0x00:
      return "Return Query Data";
    case 0x01:
      return "Restart Communications Option";
    case 0x02:
      return "Return Diagnostic Register";
    case 0x03:
      return "Change ASCII Input Delimiter";
    case 0x04:
      return "Force Listen Only Mode";
    case 0x0A:
      return "Clear Counters and Diagnostic Register";
    case 0x0B:
      return "Return Bus Message Count";
    case 0x0C:
      return "Return Bus Communication Error Count";
    case 0x0D:
      return "Return Bus Exception Error Count";
    case 0x0E:
      return "Return Server Message Count";
    case 0x0F:
      return "Return Server No Response Count";
    case 0x10:
      return "Return Server NAK Count";
    case 0x11:
      return "Return Server Busy Count";
    case 0x12:
      return "Return Bus Character Overrun Count";
    case 0x14:
      return "Clear Overrun Counter and Flag";
    default:
      return "";
  }
}

// Request and reply alike: a sub-function and its data.
Text Diagnostics(Fields f) {
  if (!f.Has(2)) return std::nullopt;
  const unsigned sub = f.Word();
  std::string out = "sub " + Hex4(sub);
  if (const auto name = DiagnosticName(sub); !name.empty()) out += " " + std::string(name);
  if (f.Left()) out += " data " + Raw(f.Take(f.Left()));
  return out;
}

Text WriteCoilsRequest(Fields f) {
  // Two words and the byte count take five bytes. This is checked before any read, and Counted
  // checks the rest.
  if (!f.Has(5)) return std::nullopt;
  const unsigned start = f.Word(), quantity = f.Word();
  const auto bytes = Counted(f);
  if (!bytes) return std::nullopt;
  return Range(start, quantity) + ": " + Bits(*bytes);
}

Text WriteRegistersRequest(Fields f) {
  if (!f.Has(5)) return std::nullopt;
  const unsigned start = f.Word(), quantity = f.Word();
  const auto bytes = Counted(f);
  if (!bytes || bytes->size() % 2) return std::nullopt;
  Fields values(*bytes);
  return Range(start, quantity) + ": " + Registers(values, bytes->size() / 2);
}

Text ServerIdReply(Fields f) {
  const auto bytes = Counted(f);
  if (!bytes) return std::nullopt;
  return "\u2192 " + std::to_string(bytes->size()) + " bytes: " + Raw(*bytes);
}

Text MaskWrite(Fields f) {
  if (f.Left() != 6) return std::nullopt;
  const unsigned address = f.Word(), andMask = f.Word();
  return std::to_string(address) + " AND " + Hex4(andMask) + " OR " + Hex4(f.Word());
}

Text ReadWriteRequest(Fields f) {
  if (!f.Has(9)) return std::nullopt;
  const unsigned readStart = f.Word(), readQuantity = f.Word();
  const unsigned writeStart = f.Word(), writeQuantity = f.Word();
  const auto bytes = Counted(f);
  if (!bytes || bytes->size() % 2) return std::nullopt;
  Fields values(*bytes);
  return "read " + Range(readStart, readQuantity) + " write " + Range(writeStart, writeQuantity) +
         ": " + Registers(values, bytes->size() / 2);
}

// Printable ASCII as it is, in quotes; anything else as hex.
std::string ObjectValue(std::string_view bytes) {
  // One byte outside 0x20 to 0x7E turns the whole value into hex; an empty value gives a pair of
  // quotes.
  for (const char c : bytes)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return Raw(bytes);
  return "\"" + std::string(bytes) + "\"";
}

constexpr unsigned kDeviceIdentification = 0x0E;

Text DeviceIdRequest(Fields f) {
  if (f.Left() != 3 || f.Byte() != kDeviceIdentification) return std::nullopt;
  const unsigned code = f.Byte();
  return "Read Device Identification code " + std::to_string(code) + " object " + Hex2(f.Byte());
}

Text DeviceIdReply(Fields f) {
  // The fixed part is six bytes: the type, then code, conformity, more, next and the object count.
  if (!f.Has(6) || f.Byte() != kDeviceIdentification) return std::nullopt;
  const unsigned code = f.Byte(), conformity = f.Byte(), more = f.Byte(), next = f.Byte();
  const unsigned count = f.Byte();
  std::string out = "Read Device Identification code " + std::to_string(code) + " conformity " +
                    Hex2(conformity) + (more ? " more, next " + Hex2(next) : "") + " \u2192";
  for (unsigned i = 0; i < count; ++i) {
    if (!f.Has(2)) return std::nullopt;
    const unsigned id = f.Byte(), length = f.Byte();
    // Needed before Take, which would return a shorter value without a sign of it.
    if (!f.Has(length)) return std::nullopt;
    // The object 00 03 41 42 43 adds 0x00="ABC".
    out += " " + Hex2(id) + "=" + ObjectValue(f.Take(length));
  }
  return f.Left() == 0 ? Text(out) : std::nullopt;
}

constexpr unsigned kEncapsulatedInterface = 0x2B;

// The two readers of one function code. They take Fields by value, so a reader that gives up
// leaves the data untouched for the other.
struct Layout {
  Text (*request)(Fields);
  Text (*reply)(Fields);
};

// A code that has a name but no layout, such as 0x0B, is not an error: FieldsText shows its data
// raw and reports that they fit.
std::optional<Layout> LayoutOf(unsigned function) {
  switch (function) {
    case 0x01:
    case 0x02:
      return Layout{StartQuantity, ReadBitsReply};
    case 0x03:
    case 0x04:
      return Layout{StartQuantity, ReadRegistersReply};
    case 0x05:
      // The normal reply repeats the request, so one reader serves both roles.
      return Layout{WriteSingleCoil, WriteSingleCoil};
    case 0x06:
      return Layout{WriteSingleRegister, WriteSingleRegister};
    case 0x07:
      return Layout{Nothing, ExceptionStatusReply};
    case 0x08:
      return Layout{Diagnostics, Diagnostics};
    case 0x0F:
      return Layout{WriteCoilsRequest, StartQuantity};
    case 0x10:
      return Layout{WriteRegistersRequest, StartQuantity};
    case 0x11:
      return Layout{Nothing, ServerIdReply};
    case 0x16:
      return Layout{MaskWrite, MaskWrite};
    case 0x17:
      return Layout{ReadWriteRequest, ReadRegistersReply};
    case kEncapsulatedInterface:
      return Layout{DeviceIdRequest, DeviceIdReply};
    default:
      return std::nullopt;
  }
}

// The function's fields, by role; raw data when they do not fit its layout
// (and `fits` false) or the function has none here.
std::string FieldsText(unsigned function, std::string_view data, RtuRole role, bool& fits) {
  const auto layout = LayoutOf(function);
  fits = true;
  if (!layout || (function == kEncapsulatedInterface &&
                  (data.empty() || uint8_t(data[0]) != kDeviceIdentification)))
    return Raw(data);
  Text text;
  // A role that is neither Request nor Reply tries both, and the request wins when both fit. Under
  // function 01 the data 03 01 02 03 thus read as start 769, quantity 515, not as three bytes of
  // bits.
  if (role != RtuRole::Reply) text = layout->request(Fields(data));
  if (!text && role != RtuRole::Request) text = layout->reply(Fields(data));
  if (text) return *text;
  fits = false;
  return "(data do not fit): " + Raw(data);
}

// Read Device Identification names itself in its fields.
bool IsDeviceIdentification(unsigned function, std::string_view data, bool exception) {
  return function == kEncapsulatedInterface && !exception && !data.empty() &&
         uint8_t(data[0]) == kDeviceIdentification;
}

std::string FunctionText(unsigned function) {
  const auto name = ModbusFunctionName(uint8_t(function));
  return name.empty() ? "function " + Hex2(function) : std::string(name);
}

std::string ExceptionText(unsigned code) {
  std::string out = "exception " + Hex2(code);
  if (const auto name = ModbusExceptionName(uint8_t(code)); !name.empty())
    out += " " + std::string(name);
  return out;
}

std::string CrcText(std::string_view frame) {
  if (EndsWithModbusCrc(frame)) return "CRC ok";
  // Counts on DecodeRtuFrame having turned away short frames, since size() - 2 would wrap below
  // two bytes.
  const uint16_t expected = ModbusCrc(frame.substr(0, frame.size() - 2));
  const uint16_t carried = CarriedModbusCrc(frame);
  // As on the wire: low byte first.
  return "CRC bad (" + Raw(std::string{char(carried & 0xFF), char(carried >> 8)}) + ", expected " +
         Raw(std::string{char(expected & 0xFF), char(expected >> 8)}) + ")";
}

void Join(std::string& line, const std::string& part) {
  if (part.empty()) return;
  if (!line.empty()) line += ' ';
  line += part;
}

}  // namespace

// Expects the code without its exception bit: 0x03 has a name, 0x83 gives an empty one. The views
// point to string literals and so stay valid.
std::string_view ModbusFunctionName(uint8_t function) {
  switch (function) {
    case 0x01:
      return "Read Coils";
    case 0x02:
      return "Read Discrete Inputs";
    case 0x03:
      return "Read Holding Registers";
    case 0x04:
      return "Read Input Registers";
    case 0x05:
      return "Write Single Coil";
    case 0x06:
      return "Write Single Register";
    case 0x07:
      return "Read Exception Status";
    case 0x08:
      return "Diagnostics";
    case 0x0B:
      return "Get Comm Event Counter";
    case 0x0C:
      return "Get Comm Event Log";
    case 0x0F:
      return "Write Multiple Coils";
    case 0x10:
      return "Write Multiple Registers";
    case 0x11:
      return "Report Server ID";
    case 0x14:
      return "Read File Record";
    case 0x15:
      return "Write File Record";
    case 0x16:
      return "Mask Write Register";
    case 0x17:
      return "Read/Write Multiple Registers";
    case 0x18:
      return "Read FIFO Queue";
    case 0x2B:
      return "Encapsulated Interface Transport";
    default:
      return "";
  }
}

std::string_view ModbusExceptionName(uint8_t code) {
  switch (code) {
    case 0x01:
      return "Illegal Function";
    case 0x02:
      return "Illegal Data Address";
    case 0x03:
      return "Illegal Data Value";
    case 0x04:
      return "Server Device Failure";
    case 0x05:
      return "Acknowledge";
    case 0x06:
      return "Server Device Busy";
    case 0x08:
      return "Memory Parity Error";
    case 0x0A:
      return "Gateway Path Unavailable";
    case 0x0B:
      return "Gateway Target Device Failed to Respond";
    default:
      return "";
  }
}

RtuDecoded DecodeRtuFrame(std::string_view frame, RtuRole role) {
  RtuDecoded out;
  // Both size checks return early with badSize set, before anything is read from the frame; the
  // fixed offsets and size() - 4 below depend on this.
  if (frame.size() < kRtuMinimumFrame) {
    out.badSize = true;
    out.text = "too short for Modbus RTU (" + std::to_string(frame.size()) +
               (frame.size() == 1 ? " byte)" : " bytes)");
    return out;
  }
  if (frame.size() > kRtuMaximumFrame) {
    out.badSize = true;
    out.text = "too long for Modbus RTU (over " + std::to_string(kRtuMaximumFrame) + " bytes)";
    return out;
  }
  // A wrong CRC is only recorded and decoding goes on, so the line also shows what a damaged frame
  // seems to hold.
  out.crcOk = EndsWithModbusCrc(frame);
  out.address = uint8_t(frame[0]);
  const unsigned code = uint8_t(frame[1]);
  // The top bit marks an exception reply: 0x83 gives exception with function 0x03.
  out.exception = code & 0x80;
  out.function = uint8_t(code & 0x7F);
  // The four bytes left out are address, function code and the two CRC bytes; a frame of just
  // those leaves data empty.
  const std::string_view data = frame.substr(2, frame.size() - 4);

  std::string line = std::to_string(out.address);
  if (out.address == 0) line += " (broadcast)";
  if (!IsDeviceIdentification(out.function, data, out.exception))
    Join(line, FunctionText(out.function));
  // For an exception this is final: it must carry exactly one code byte. In other frames fits is
  // false here and FieldsText sets it.
  out.fits = out.exception && data.size() == 1;
  if (out.fits)
    Join(line, ExceptionText(uint8_t(data[0])));
  else if (out.exception)
    Join(line, "exception (data do not fit): " + Raw(data));
  else
    Join(line, FieldsText(out.function, data, role, out.fits));
  // As a request, the frame 01 03 00 00 00 0A C5 CD ends up as "1 Read Holding Registers 0 ×10 CRC
  // ok".
  Join(line, CrcText(frame));
  out.text = std::move(line);
  return out;
}
