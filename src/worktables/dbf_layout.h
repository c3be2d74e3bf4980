// The bytes of a work table file, written down once.
//
//   header (32) | one descriptor (32) per field | 0x0D | records ...
//
// No end-of-file byte is ever written.  Record r (from 1) starts at
// header_length + (r - 1) * record_length.  All numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq::worktables {

namespace dbf {
constexpr std::size_t header_size = 32;
constexpr std::size_t descriptor_size = 32;
constexpr std::uint8_t version = 0x03;       // byte 0: no memo fields
constexpr std::size_t year_offset = 1;       // year - 1900, modulo 256
constexpr std::size_t month_offset = 2;
constexpr std::size_t day_offset = 3;
constexpr std::size_t count_offset = 4;      // record count, 4 bytes
constexpr std::size_t header_length_offset = 8;   // 2 bytes
constexpr std::size_t record_length_offset = 10;  // 2 bytes
constexpr std::size_t write_counter_offset = 31;  // header writes, see Table
constexpr std::uint8_t terminator = 0x0D;

// Field descriptor bytes.
constexpr std::size_t name_length = 10;      // bytes 0..9, NUL-padded; byte 10 is 0
constexpr std::size_t type_offset = 11;
constexpr std::size_t width_offset = 16;     // C: low byte of the width
constexpr std::size_t decimals_offset = 17;  // N: decimals; C: high byte of the width

constexpr char live_flag = ' ';
constexpr char deleted_flag = '*';

// Tables stay below 2 GB.
constexpr std::uint64_t max_file_size = 2147483647;
}  // namespace dbf

struct Field {
  std::string name;   // as stored: upper case
  char type = 'C';    // 'C' or 'N'
  int width = 0;
  int decimals = 0;   // 0 for C
  std::size_t offset = 0;  // within the record; byte 0 is the deletion flag
};

using HeaderBytes = std::array<std::uint8_t, dbf::header_size>;

struct Date {
  int year = 1900;
  int month = 1;
  int day = 1;
};

// Today's local date, as header writes stamp it.
Date today();
// Tests only: makes today() answer a fixed date (or the clock again, with null).
void fix_today(const Date* date);

// The bytes of a new table's file: header (record count 0, byte 31 = 1, date
// given), descriptors and terminator.  Field offsets are not needed.
std::string new_table_image(const std::vector<Field>& fields, Date date);

// Parses header and descriptors; false when they do not make a table.
bool parse_table_image(std::string_view bytes, HeaderBytes& header, std::vector<Field>& fields);

void put_u16(std::uint8_t* at, std::uint16_t value);
void put_u32(std::uint8_t* at, std::uint32_t value);
std::uint16_t get_u16(const std::uint8_t* at);
std::uint32_t get_u32(const std::uint8_t* at);

void stamp_date(HeaderBytes& header, Date date);

}  // namespace vq::worktables
