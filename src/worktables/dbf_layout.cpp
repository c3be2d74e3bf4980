/*
 * Builds and reads the byte image of a table file, and supplies the date stamped into headers.
 * new_table_image turns a field list into a header-only image. parse_table_image reads a header
 * and its descriptors back into fields with record offsets, and succeeds only when those offsets
 * add up to the stored record length. Both use the same dbf offsets and the little-endian helpers,
 * and they store a character width across the width and decimals bytes. today returns either the
 * date set by fix_today or the local date, cached for each second.
 */
#include "worktables/dbf_layout.h"

#include <ctime>

namespace vq::worktables {

namespace {
// State shared by fix_today and today for the whole process; while a date is fixed, the clock is
// never read.
bool today_fixed = false;
Date fixed_today;
}  // namespace

// A null pointer returns today to the clock; otherwise the date is copied, so the caller's object
// need not outlive the call.
void fix_today(const Date* date) {
  today_fixed = date != nullptr;
  if (date != nullptr) fixed_today = *date;
}

// The cache is kept in static locals, so it is shared by all callers.
Date today() {
  if (today_fixed) return fixed_today;
  // Header writes come once a title: the local date is worked out again
  // only when the second has changed.
  static std::time_t last_second = -1;
  static Date last_date;
  // Compares whole seconds: repeated calls within the same second reuse last_date without calling
  // localtime_r.
  std::time_t now = std::time(nullptr);
  if (now == last_second) return last_date;
  std::tm local{};
  ::localtime_r(&now, &local);
  last_second = now;
  // tm counts years from 1900 and months from 0, hence the corrections.
  last_date = Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return last_date;
}

// Least significant byte first: 300 is written as 0x2C, 0x01.
void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t get_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t get_u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The year is stored as its offset from 1900, cut to one byte by % 256.
void stamp_date(HeaderBytes& header, Date date) {
  header[dbf::year_offset] = static_cast<std::uint8_t>((date.year - 1900) % 256);
  header[dbf::month_offset] = static_cast<std::uint8_t>(date.month);
  header[dbf::day_offset] = static_cast<std::uint8_t>(date.day);
}

std::string new_table_image(const std::vector<Field>& fields, Date date) {
  // 32-byte header, one descriptor per field and a terminator byte; with four fields that gives
  // 161 when both sizes are 32.
  std::size_t header_length = dbf::header_size + dbf::descriptor_size * fields.size() + 1;
  // One byte for the deletion mark plus every field width. create_table keeps this below 65536, so
  // it fits the 16-bit field written below.
  std::size_t record_length = 1;
  for (const Field& f : fields) record_length += static_cast<std::size_t>(f.width);

  // Zero-filled, so names shorter than name_length end in zero bytes and unused descriptor bytes
  // stay zero.
  std::string image(header_length, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(image.data());
  HeaderBytes header{};
  header[0] = dbf::version;
  stamp_date(header, date);
  put_u16(&header[dbf::header_length_offset], static_cast<std::uint16_t>(header_length));
  put_u16(&header[dbf::record_length_offset], static_cast<std::uint16_t>(record_length));
  // A new image starts with a write counter of 1.
  header[dbf::write_counter_offset] = 1;
  std::copy(header.begin(), header.end(), bytes);

  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* d = bytes + dbf::header_size + dbf::descriptor_size * i;
    const Field& f = fields[i];
    for (std::size_t c = 0; c < f.name.size() && c < dbf::name_length; ++c)
      d[c] = static_cast<std::uint8_t>(f.name[c]);
    d[dbf::type_offset] = static_cast<std::uint8_t>(f.type);
    // Split the same way as create_table joins it: 300 is stored as width 44 and decimals 1.
    if (f.type == 'C') {
      d[dbf::width_offset] = static_cast<std::uint8_t>(f.width % 256);
      d[dbf::decimals_offset] = static_cast<std::uint8_t>(f.width / 256);
    } else {
      d[dbf::width_offset] = static_cast<std::uint8_t>(f.width);
      d[dbf::decimals_offset] = static_cast<std::uint8_t>(f.decimals);
    }
  }
  // The image holds no records: the terminator is its last byte.
  bytes[header_length - 1] = dbf::terminator;
  return image;
}

bool parse_table_image(std::string_view bytes, HeaderBytes& header, std::vector<Field>& fields) {
  // Too short for a header and a terminator.
  if (bytes.size() < dbf::header_size + 1) return false;
  const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::copy(raw, raw + dbf::header_size, header.begin());
  std::size_t header_length = get_u16(&header[dbf::header_length_offset]);
  std::size_t record_length = get_u16(&header[dbf::record_length_offset]);
  // A header length past the end of bytes, or a record length of 0, fails here.
  if (header_length < dbf::header_size + 1 || header_length > bytes.size() || record_length < 1)
    return false;
  fields.clear();
  std::size_t offset = 1;
  for (std::size_t at = dbf::header_size; at < header_length; at += dbf::descriptor_size) {
    // The terminator ends the descriptors early; any bytes after it are ignored.
    if (raw[at] == dbf::terminator) break;
    // A descriptor cut off by the header length makes the image invalid.
    if (at + dbf::descriptor_size > header_length) return false;
    const std::uint8_t* d = raw + at;
    Field f;
    // A name stops at its first zero byte or after name_length bytes.
    for (std::size_t c = 0; c < dbf::name_length && d[c] != 0; ++c) f.name += static_cast<char>(d[c]);
    f.type = static_cast<char>(d[dbf::type_offset]);
    if (f.type == 'C') {
      f.width = d[dbf::width_offset] + 256 * d[dbf::decimals_offset];
    } else if (f.type == 'N') {
      f.width = d[dbf::width_offset];
      f.decimals = d[dbf::decimals_offset];
    } else {
      // Only C and N fields can be read; any other type fails the whole image.
      return false;
    }
    if (f.width < 1) return false;
    // Offsets count from 1, after the deletion byte: two N 5 fields sit at 1 and 6, and the record
    // length must be 11.
    f.offset = offset;
    offset += static_cast<std::size_t>(f.width);
    fields.push_back(std::move(f));
  }
  // Fails when the field widths do not add up to the header's record length.
  return offset == record_length;
}

}  // namespace vq::worktables
