// What the files a run leaves in its directory must be, however the run
// ended: every table a whole file whose header agrees with its records and
// whose numeric cells read as numbers; after a run that went to its end, also
// a symmetric co-occurrence table, cosines between 0 and 1 and no scratch
// files.  The checks read the bytes on their own, without the table layer,
// so that they catch what that layer gets wrong.
//
// Each function returns the problems it found, one line each; none when all
// is well.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/scratch_dir.h"

namespace vq::testing {

struct TableBytes {
  struct Column {
    std::string name;
    char type = 0;
    std::size_t width = 0;
    std::size_t decimals = 0;
    std::size_t offset = 0;
  };
  std::string bytes;
  std::size_t header_length = 0;
  std::size_t record_length = 0;
  std::uint32_t count = 0;
  std::vector<Column> columns;

  std::string_view cell(std::uint32_t record, std::size_t column) const {
    const Column& c = columns[column];
    return std::string_view(bytes).substr(header_length + (record - 1) * record_length + c.offset, c.width);
  }
};

inline std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Blank, or right-aligned: an optional minus, digits, and exactly the
// field's decimals after a full stop.
inline bool numeric_cell_reads(std::string_view cell, std::size_t decimals) {
  std::size_t i = cell.find_first_not_of(' ');
  if (i == std::string_view::npos) return true;
  if (cell[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (decimals == 0) return i == cell.size();
  if (i == cell.size() || cell[i] != '.') return false;
  ++i;
  std::size_t fraction = 0;
  while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i, ++fraction;
  return i == cell.size() && fraction == decimals;
}

inline double cell_value(std::string_view cell) { return std::strtod(std::string(cell).c_str(), nullptr); }

// Reads and checks one table file; `table` holds what could be read.
inline std::vector<std::string> table_problems(const std::filesystem::path& path, TableBytes& table) {
  std::vector<std::string> problems;
  std::string name = path.filename().string();
  auto problem = [&](const std::string& what) { problems.push_back(name + ": " + what); };
  table.bytes = read_file(path);
  const std::string& b = table.bytes;
  if (b.size() < 33) {
    problem("shorter than an empty table (" + std::to_string(b.size()) + " bytes)");
    return problems;
  }
  if (static_cast<unsigned char>(b[0]) != 0x03) problem("first byte is not 0x03");
  table.count = little_endian(b, 4, 4);
  table.header_length = little_endian(b, 8, 2);
  table.record_length = little_endian(b, 10, 2);
  if (table.header_length < 33 || (table.header_length - 33) % 32 != 0 || table.header_length > b.size()) {
    problem("header length " + std::to_string(table.header_length));
    return problems;
  }
  if (b[table.header_length - 1] != 0x0D) problem("no 0x0D at the end of the header");
  std::uint64_t expected = table.header_length + std::uint64_t{table.count} * table.record_length;
  if (b.size() != expected)
    problem("length " + std::to_string(b.size()) + " but header " + std::to_string(table.header_length) +
            " + " + std::to_string(table.count) + " records of " + std::to_string(table.record_length) +
            " = " + std::to_string(expected));
  std::size_t offset = 1;
  for (std::size_t at = 32; at + 32 <= table.header_length - 1; at += 32) {
    TableBytes::Column c;
    for (std::size_t i = 0; i < 10 && b[at + i] != 0; ++i) c.name += b[at + i];
    c.type = b[at + 11];
    auto low = static_cast<unsigned char>(b[at + 16]);
    auto high = static_cast<unsigned char>(b[at + 17]);
    if (c.type == 'C') {
      c.width = low + 256u * high;
    } else if (c.type == 'N') {
      c.width = low;
      c.decimals = high;
    } else {
      problem("field " + c.name + " of type " + std::to_string(static_cast<int>(c.type)));
      return problems;
    }
    c.offset = offset;
    offset += c.width;
    table.columns.push_back(c);
  }
  if (offset != table.record_length) {
    problem("fields add up to " + std::to_string(offset) + " bytes, records are " +
            std::to_string(table.record_length));
    return problems;
  }
  if (b.size() != expected) return problems;
  for (std::uint32_t r = 1; r <= table.count; ++r) {
    char flag = b[table.header_length + (r - 1) * table.record_length];
    if (flag != ' ' && flag != '*') problem("record " + std::to_string(r) + " has deletion flag " +
                                            std::to_string(static_cast<int>(flag)));
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (table.columns[c].type != 'N') continue;
      if (!numeric_cell_reads(table.cell(r, c), table.columns[c].decimals)) {
        problem("record " + std::to_string(r) + " field " + table.columns[c].name + " holds '" +
                std::string(table.cell(r, c)) + "'");
        return problems;
      }
    }
  }
  return problems;
}

// Every table file in the working directory, and no packing file left.
inline std::vector<std::string> table_file_problems() {
  namespace fs = std::filesystem;
  std::vector<std::string> problems;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".pack")) problems.push_back(name + ": a packing file left behind");
    if (!name.ends_with(".dbf") || !entry.is_regular_file()) continue;
    TableBytes table;
    std::vector<std::string> more = table_problems(entry.path(), table);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  return problems;
}

// The table files, and what their values must be: every cosine between 0 and
// 1; with `run_completed` (the run reached its closing display), also a
// symmetric co-occurrence table and no scratch files.  The values hold as
// long as no failed write was ignored: a record that never reached the disk
// leaves what a later stage reads from there undefined.
inline std::vector<std::string> directory_problems(bool run_completed) {
  namespace fs = std::filesystem;
  std::vector<std::string> problems = table_file_problems();
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (run_completed && (name.starts_with("wftemp") || (name.starts_with("temp") && name.ends_with(".dbf"))))
      problems.push_back(name + ": a scratch file left behind");
  }
  if (!problems.empty()) return problems;

  if (fs::is_regular_file("cosine.dbf")) {
    TableBytes cosine;
    table_problems("cosine.dbf", cosine);
    for (std::uint32_t r = 1; r <= cosine.count; ++r)
      for (std::size_t c = 0; c < cosine.columns.size(); ++c) {
        double value = cell_value(cosine.cell(r, c));
        if (value < 0 || value > 1)
          problems.push_back("cosine.dbf: record " + std::to_string(r) + " field " + cosine.columns[c].name +
                             " holds " + std::string(cosine.cell(r, c)));
      }
  }
  if (run_completed && fs::is_regular_file("coocc.dbf")) {
    TableBytes coocc;
    table_problems("coocc.dbf", coocc);
    if (coocc.count != coocc.columns.size()) {
      problems.push_back("coocc.dbf: " + std::to_string(coocc.count) + " records for " +
                         std::to_string(coocc.columns.size()) + " fields");
      return problems;
    }
    for (std::uint32_t r = 1; r <= coocc.count; ++r)
      for (std::uint32_t c = 1; c <= coocc.count; ++c) {
        std::string_view cell = coocc.cell(r, c - 1);
        if (r == c ? cell.find_first_not_of(' ') != std::string_view::npos
                   : cell_value(cell) != cell_value(coocc.cell(c, r - 1)))
          problems.push_back("coocc.dbf: cell " + std::to_string(r) + "," + std::to_string(c) + " is '" +
                             std::string(cell) + "', its mirror '" + std::string(coocc.cell(c, r - 1)) + "'");
      }
  }
  return problems;
}

}  // namespace vq::testing
