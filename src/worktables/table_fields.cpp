// Field values in and out of the current record: reading a field's bytes
// and numbers, and writing texts, numbers and rows of counts in the form the
// table's fields store them.  Every write here changes only the record
// buffer; the record goes to the file as the table moves off it.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "worktables/table.h"

namespace vq::worktables {
namespace {

constexpr int overflow_code = 205;
constexpr std::string_view field_put = "FieldPut() or REPLACE...";
constexpr std::string_view illegal_value = "illegal field value";

// Whether a numeric field's bytes are already the text that writing their
// value would store (whole numbers only; other fields take the long way).
bool canonical_whole_number(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t width = bytes.size();
  while (i < width && bytes[i] == ' ') ++i;
  if (i == width) return false;
  if (bytes[i] == '-') {
    // "-0..." never: minus zero is written "0", and no number starts with 0.
    if (++i == width || bytes[i] == '0') return false;
  } else if (bytes[i] == '0') {
    return i + 1 == width;
  }
  for (; i < width; ++i)
    if (static_cast<unsigned char>(bytes[i] - '0') > 9) return false;
  return true;
}

using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const char* at) {
  Bytes16 x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

bool any_set(Bytes16 lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether 64 bytes are the same as 64 others.
bool same_64_bytes(const char* a, const char* b) {
  Bytes16 differ = (load16(a) ^ load16(b)) | (load16(a + 16) ^ load16(b + 16)) |
                   (load16(a + 32) ^ load16(b + 32)) | (load16(a + 48) ^ load16(b + 48));
  return !any_set(differ);
}

// Whether any of 64 bytes lies from '1' to '9' (a byte minus '1' is then at
// most 8, unsigned).
bool any_nonzero_digit_in_64(const char* at) {
  constexpr auto one = static_cast<unsigned char>('1');
  Bytes16 hits = (Bytes16)((load16(at) - one <= 8) | (load16(at + 16) - one <= 8) | (load16(at + 32) - one <= 8) |
                           (load16(at + 48) - one <= 8));
  return any_set(hits);
}

std::string format(const char* pattern, auto... values) {
  int length = std::snprintf(nullptr, 0, pattern, values...);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, values...);
  text.pop_back();
  return text;
}

}  // namespace

std::string_view Table::field_bytes(std::size_t index) const {
  ensure_loaded();
  const Field& f = field(index);
  return std::string_view(current_ + f.offset, static_cast<std::size_t>(f.width));
}

Number Table::field_value(std::size_t index) const {
  const Field& f = field(index);
  return Number{read_number(field_bytes(index)), f.decimals, f.width};
}

double Table::field_number(std::size_t index) const { return read_number(field_bytes(index)); }

void Table::nonzero_numbers(std::vector<FieldValue>& out) const {
  out.clear();
  if (eof()) return;
  ensure_loaded();
  const char* record = current_;
  const std::vector<Field>& fields = structure_->fields;
  const std::uint16_t* field_at = structure_->field_at.data();
  // 64 bytes at a time while no byte of them lies from '1' to '9';
  // the eight bytes where one may lie are looked at one by one.
  std::size_t i = 1;
  while (i < record_length_) {
    if (i + 64 <= record_length_ && !any_nonzero_digit_in_64(record + i)) {
      i += 64;
      continue;
    }
    std::size_t end = std::min(i + 8, record_length_);
    for (; i < end; ++i)
      if (record[i] >= '1' && record[i] <= '9') break;
    if (i == end) continue;
    const Field& f = fields[field_at[i]];
    std::string_view cell(record + f.offset, static_cast<std::size_t>(f.width));
    double value = read_number(cell);
    if (value != 0) out.emplace_back(field_at[i], value);
    i = f.offset + static_cast<std::size_t>(f.width);
  }
}

void Table::replace_text(std::size_t index, std::string_view value) {
  if (eof()) return;
  writable();
  const Field& f = field(index);
  if (f.type == 'N') return replace_number(index, read_number(value));
  auto width = static_cast<std::size_t>(f.width);
  if (value.size() > width) {
    std::size_t trimmed = trim(value).size();
    if (trimmed > width) {
      std::string shown(value.substr(0, std::min<std::size_t>(20, trimmed)));
      std::string message = format("Character field overflow, loosing data;'%s...' trimmed lenght=%zu > C%d.0 field",
                                   shown.c_str(), trimmed, f.width);
      raise(*errors_, engine_error(overflow_code, field_put, message, illegal_value));
    }
    value = value.substr(0, width);
  }
  char* out = buffer_.data() + f.offset;
  std::memcpy(out, value.data(), value.size());
  std::memset(out + value.size(), ' ', width - value.size());
  modified_ = true;
  unflushed_ = true;
}

void Table::replace_number(std::size_t index, double value) {
  if (eof()) return;
  writable();
  const Field& f = field(index);
  if (f.type != 'N') return replace_text(index, to_text(Number{value, 0, Number::no_width}));
  auto width = static_cast<std::size_t>(f.width);
  char* out = buffer_.data() + f.offset;
  // Runs of cells get the same value (mostly 0): the last text is reused.
  auto bits = std::bit_cast<std::uint64_t>(value);
  if (bits == last_cell_.bits && f.width == last_cell_.width && f.decimals == last_cell_.decimals) {
    std::memcpy(out, last_cell_.text.data(), width);
    modified_ = true;
    unflushed_ = true;
    return;
  }
  // The common case, a text that fits, without building a string.
  char short_text[short_text_room];
  std::size_t length = short_fixed_text(value, f.decimals, short_text);
  if (length > 0 && length <= width) {
    std::memset(out, ' ', width - length);
    std::memcpy(out + width - length, short_text, length);
    if (width <= last_cell_.text.size()) {
      last_cell_ = LastCell{bits, f.width, f.decimals, {}};
      std::memcpy(last_cell_.text.data(), out, width);
    }
    modified_ = true;
    unflushed_ = true;
    return;
  }
  std::string text = fixed_text(value, f.decimals);
  if (text.size() > width) {
    double rounded = round_field(value, f.decimals);
    std::string message = format("numeric field overflow in assign;%.*f = %.*f > N%d.%d field",
                                 f.decimals + 2, value, f.decimals, rounded, f.width, f.decimals);
    raise(*errors_, engine_error(overflow_code, field_put, message, illegal_value));
    text.clear();
  }
  std::memset(out, ' ', width - text.size());
  std::memcpy(out + width - text.size(), text.data(), text.size());
  modified_ = true;
  unflushed_ = true;
}

const Table::CountPlan& Table::count_plan(std::span<const int> fields) {
  if (count_plan_ && count_plan_->structure == structure_ && std::ranges::equal(count_plan_->fields, fields))
    return *count_plan_;
  auto plan = std::make_unique<CountPlan>();
  plan->structure = structure_;
  plan->fields.assign(fields.begin(), fields.end());
  plan->largest.assign(fields.size(), UINT32_MAX);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
  bool whole_numbers = true;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k] < 0) continue;
    const Field& f = field(static_cast<std::size_t>(fields[k]));
    if (f.type != 'N' || f.decimals != 0 || f.width < 1) whole_numbers = false;
    std::uint64_t largest = 1;
    for (int d = 0; d < f.width && largest <= UINT32_MAX; ++d) largest *= 10;
    plan->largest[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(largest - 1, UINT32_MAX));
    cells.emplace_back(static_cast<std::uint32_t>(f.offset), static_cast<std::uint32_t>(f.width));
  }
  std::ranges::sort(cells);
  bool distinct = std::ranges::adjacent_find(cells, [](const auto& a, const auto& b) {
                    return a.first == b.first;
                  }) == cells.end();
  plan->from_zero_row = whole_numbers && distinct;
  for (const auto& [offset, width] : cells) {
    if (!plan->runs.empty() && plan->runs.back().first + plan->runs.back().second == offset)
      plan->runs.back().second += width;
    else
      plan->runs.emplace_back(offset, width);
  }
  count_plan_ = std::move(plan);
  return *count_plan_;
}

void Table::replace_counts(std::span<const int> fields, std::span<const std::uint32_t> values) {
  // The counts other than 0, found eight at a time (a row holds few).
  std::vector<std::uint32_t>& nonzero = nonzero_counts_;
  nonzero.clear();
  for (std::size_t k = 0; k < fields.size(); k += 8) {
    std::size_t stop = std::min(k + 8, fields.size());
    std::uint32_t any = 0;
    for (std::size_t j = k; j < stop; ++j) any |= values[j];
    if (any == 0) continue;
    for (std::size_t j = k; j < stop; ++j)
      if (values[j] != 0) nonzero.push_back(static_cast<std::uint32_t>(j));
  }
  replace_counts(fields, values, nonzero);
}

void Table::replace_counts(std::span<const int> fields, std::span<const std::uint32_t> values,
                           std::span<const std::uint32_t> nonzero) {
  if (eof()) return;
  writable();
  const CountPlan& plan = count_plan(fields);
  if (!plan.from_zero_row) return replace_counts_one_by_one(fields, values);
  // A 0 fits every field; a count too wide for its field raises an error
  // part-way through the row, so that row is written one field after the
  // other.
  for (std::uint32_t k : nonzero)
    if (fields[k] >= 0 && values[k] > plan.largest[k]) return replace_counts_one_by_one(fields, values);
  if (plan.runs.empty()) return;
  const char* zeros = structure_->zero_row.data();
  for (const auto& [offset, length] : plan.runs) std::memcpy(buffer_.data() + offset, zeros + offset, length);
  const std::vector<Field>& all = structure_->fields;
  for (std::uint32_t k : nonzero) {
    if (fields[k] < 0) continue;
    std::uint32_t value = values[k];
    const Field& f = all[static_cast<std::size_t>(fields[k])];
    // Over the zero's blanks and its 0: the digits, right-aligned.
    char* out = buffer_.data() + f.offset + f.width;
    do {
      *--out = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  modified_ = unflushed_ = true;
}

void Table::replace_counts_one_by_one(std::span<const int> fields, std::span<const std::uint32_t> values) {
  const std::vector<Field>& all = structure_->fields;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k] < 0) continue;
    auto index = static_cast<std::size_t>(fields[k]);
    const Field& f = all[index];
    // The digits, last first; a whole number's text is just its digits.
    char digits[10];
    std::size_t length = 0;
    std::uint32_t value = values[k];
    do {
      digits[length++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    auto width = static_cast<std::size_t>(f.width);
    if (f.type != 'N' || f.decimals != 0 || length > width) {
      replace_number(index, values[k]);
      continue;
    }
    // Byte by byte: a cell is a few bytes, shorter than a call to memset.
    char* out = buffer_.data() + f.offset;
    for (std::size_t i = 0; i < width - length; ++i) out[i] = ' ';
    for (std::size_t i = 0; i < length; ++i) out[width - 1 - i] = digits[i];
    modified_ = true;
    unflushed_ = true;
  }
}

void Table::copy_values_from(const Table& source) {
  // With no fields there is no value to put: the appended record stays as it
  // was written, and no second write of it is owed.
  if (eof() || structure_->fields.empty()) return;
  writable();
  const std::vector<Field>& fields = structure_->fields;
  if (!same_layout(source)) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      std::string_view bytes = source.field_bytes(i);
      if (f.type == 'C' || (f.decimals == 0 && canonical_whole_number(bytes))) {
        std::memcpy(buffer_.data() + f.offset, bytes.data(), bytes.size());
        modified_ = unflushed_ = true;
      } else {
        replace_number(i, source.field_number(i));
      }
    }
    return;
  }
  // The same fields at the same places: the record's bytes are taken whole,
  // and only the numbers that writing would store differently are written.
  std::string_view from = source.record_bytes();
  std::memcpy(buffer_.data() + 1, from.data() + 1, record_length_ - 1);
  modified_ = unflushed_ = true;
  if (structure_->zero_row_exact) return rewrite_uncommon_cells(from);
  for (const Structure::NumberField& f : structure_->numbers) {
    std::string_view bytes(from.data() + f.offset, f.width);
    if (f.decimals == 0 && canonical_whole_number(bytes)) continue;
    replace_number(f.index, read_number(bytes));
  }
}

int Table::next_uncommon_cell(const char* record, std::size_t& i) const {
  // Most cells of a count matrix hold 0 as it is written: where bytes equal
  // the zero row's (64 or 8 at a time), every cell within them is as writing
  // stores it.
  // The cells that share eight bytes that differ are looked at one by one.
  const char* zeros = structure_->zero_row.data();
  const std::vector<Field>& fields = structure_->fields;
  const std::uint16_t* field_at = structure_->field_at.data();
  while (i < record_length_) {
    if (i + 64 <= record_length_ && same_64_bytes(record + i, zeros + i)) {
      i += 64;
      continue;
    }
    if (i + 8 <= record_length_ && std::memcmp(record + i, zeros + i, 8) == 0) {
      i += 8;
      continue;
    }
    std::size_t stop = std::min(i + 8, record_length_);
    while (i < stop) {
      std::uint16_t index = field_at[i];
      const Field& f = fields[index];
      i = f.offset + static_cast<std::size_t>(f.width);
      if (f.type == 'N' && !canonical_whole_number(std::string_view(record + f.offset, static_cast<std::size_t>(f.width))))
        return index;
    }
  }
  return -1;
}

void Table::rewrite_uncommon_cells(std::string_view from) {
  std::size_t i = 1;
  for (int index; (index = next_uncommon_cell(from.data(), i)) >= 0;) {
    const Field& f = field(static_cast<std::size_t>(index));
    replace_number(static_cast<std::size_t>(index), read_number(from.substr(f.offset, static_cast<std::size_t>(f.width))));
  }
}

bool Table::same_layout(const Table& other) const {
  if (layout_checked_for_ == other.structure_) return true;
  const std::vector<Field>& mine = structure_->fields;
  const std::vector<Field>& theirs = other.structure_->fields;
  if (record_length_ != other.record_length_ || mine.size() != theirs.size()) return false;
  for (std::size_t i = 0; i < mine.size(); ++i)
    if (mine[i].offset != theirs[i].offset || mine[i].width != theirs[i].width || mine[i].type != theirs[i].type)
      return false;
  layout_checked_for_ = other.structure_;
  return true;
}

}  // namespace vq::worktables
