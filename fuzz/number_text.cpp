// Numbers in fields: rounding, the text of a number, the numeric field write
// and the number reader, for any double, width and decimals, against the
// rules written out here a second time: e = v × 10^d; a fractional part of
// |e| above 0.4999999999999999 takes e one further from zero, then the
// fraction is cut off; -0 is 0; the text is that value with exactly d
// decimals (as printf writes it), right-aligned; asterisks or the overflow
// error when it is too long; and the text read back gives the rounded value.
//
// Case: a list of operations, each an operation byte (which field of the
// table below, and which kind of value) and its value: any 8 bytes as a
// double, a whole number scaled by a power of ten, a value within a few
// units of the last place of a half, a whole count, or field text to read.
// Decimals run to 18 and widths to 600; the texts are compared digit for
// digit where the scaled value lies below 2^52, where every correct way of
// writing it gives the same digits.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/number.h"
#include "fuzz_support.h"
#include "reference_numbers.h"
#include "testing/recording_errors.h"
#include "worktables/table.h"

namespace {

using vq::fuzz::fail;
using vq::fuzz::shown;
using namespace vq::fuzz::reference;

// The number reader: blanks and tabs, a sign, digits, a full stop and
// digits, an exponent; the longest such beginning is the number.
double read_back(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  std::string number;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) number += field[i++];
  bool digits = false;
  while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) number += field[i++], digits = true;
  if (i < field.size() && field[i] == '.') {
    number += field[i++];
    while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) number += field[i++], digits = true;
  }
  if (!digits) return 0.0;
  if (i + 1 < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (field[j] == '+' || field[j] == '-') exponent += field[j++];
    std::size_t first_digit = j;
    while (j < field.size() && std::isdigit(static_cast<unsigned char>(field[j]))) exponent += field[j++];
    if (j > first_digit) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct NumberField {
  int width;
  int decimals;
};
constexpr NumberField fields[] = {{1, 0}, {2, 1},  {3, 0},  {4, 0},  {5, 0},  {6, 0},
                                  {8, 3}, {10, 6}, {12, 2}, {19, 5}, {20, 0}, {30, 18}};
constexpr std::size_t field_count = std::size(fields);

struct Scratch {
  vq::testing::RecordingErrors errors;
  std::unique_ptr<vq::worktables::Table> table;
};

Scratch& scratch_table() {
  static Scratch scratch = [] {
    vq::fuzz::enter_scratch_dir();
    std::vector<vq::fuzz::FieldSpec> specs;
    for (std::size_t i = 0; i < field_count; ++i)
      specs.push_back({std::string("N") + std::to_string(i), 'N', fields[i].width, fields[i].decimals});
    vq::fuzz::write_whole_file("numbers.dbf", vq::fuzz::dbf_image(specs, {""}));
    Scratch made;
    made.table = vq::worktables::Table::open("numbers.dbf", made.errors);
    if (!made.table) fail("cannot open numbers.dbf");
    return made;
  }();
  return scratch;
}

void check_pure(double v, int d, int width) {
  std::string where = std::string("v = ") + std::to_string(v) + std::string(" (bits ") + std::to_string(std::bit_cast<std::uint64_t>(v)) + "), " +
                      std::to_string(d) + " decimals";
  double r = rounded(v, d);
  double got = vq::round_field(v, d);
  FUZZ_EXPECT(same(got, r) && std::signbit(got) == std::signbit(r),
              where + std::string(": rounded to ") + std::to_string(got) + std::string(", expected ") + std::to_string(r));
  if (!text_is_certain(v, d)) return;
  std::string text = text_of(v, d);
  FUZZ_EXPECT_EQUAL(vq::fixed_text(v, d), text, where + ": text");
  char short_text[vq::short_text_room];
  std::size_t length = vq::short_fixed_text(v, d, short_text);
  if (length > 0) FUZZ_EXPECT_EQUAL(std::string(short_text, length), text, where + ": short text");
  // With no width given: the number's own width (10 without one), longer in full.
  vq::Number n{v, d, width % 3 == 0 ? vq::Number::no_width : width % 40};
  std::size_t own = n.width == vq::Number::no_width ? 10 : static_cast<std::size_t>(n.width);
  FUZZ_EXPECT_EQUAL(vq::to_text(n), padded(text, own), where + ": text with the number's width");
  // With a width: at most 500, asterisks when the text is longer.
  std::size_t w = static_cast<std::size_t>(std::min(width, 500));
  std::string wanted = text.size() > w ? std::string(w, '*') : padded(text, w);
  FUZZ_EXPECT_EQUAL(vq::to_text(n, width, d), wanted, where + std::string(": text in width ") + std::to_string(width));
  // The text reads back as the rounded value.
  FUZZ_EXPECT(vq::read_number(text) == r,
              where + ": " + text + std::string(" reads back as ") + std::to_string(vq::read_number(text)));
}

// A value that fits, written into a field: right-aligned, and read back as
// the rounded value.
void check_field_write(Scratch& s, std::size_t index, double v, const std::string& how) {
  const NumberField& f = fields[index];
  std::string where = how + std::string(" into N") + std::to_string(f.width) + std::string(".") + std::to_string(f.decimals) +
                      std::string(": v = ") + std::to_string(v) + std::string(" (bits ") + std::to_string(std::bit_cast<std::uint64_t>(v)) + ")";
  FUZZ_EXPECT_EQUAL(std::string(s.table->field_bytes(index)),
                    padded(text_of(v, f.decimals), static_cast<std::size_t>(f.width)), where + ": cell");
  FUZZ_EXPECT(s.table->field_number(index) == rounded(v, f.decimals), where + ": cell reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vq::fuzz;
  Scratch& s = scratch_table();
  Bytes in(data, size);
  for (int op = 0; op < 24 && !in.empty(); ++op) {
    std::uint8_t code = in.byte();
    std::size_t index = (code & 0x0F) % field_count;
    const NumberField& f = fields[index];
    int kind = code >> 4 & 0x07;
    double v = 0;
    std::string field_text;
    switch (kind) {
      case 0:
      case 1:
        v = std::bit_cast<double>(in.u64());
        break;
      case 2: {  // a whole number scaled by a power of ten
        auto whole = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.u16()) << 16 | in.u16());
        v = whole / ten_to(in.byte() % 12);
        break;
      }
      case 3: {  // near a half of the last decimal place
        auto whole = static_cast<std::int16_t>(in.u16());
        int d = in.byte() % 10;
        v = (whole + 0.5) / ten_to(d);
        for (int k = static_cast<std::int8_t>(in.byte()) % 4; k != 0; k += k > 0 ? -1 : 1)
          v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
        break;
      }
      case 4: {  // whole counts, written as the count loop writes them
        std::uint32_t count = static_cast<std::uint32_t>(in.u16()) << (in.byte() % 17);
        int field = static_cast<int>(index);
        std::size_t before = s.errors.errors.size();
        s.table->replace_counts(std::span(&field, 1), std::span(&count, 1));
        double value = count;
        bool fits = text_of(value, f.decimals).size() <= static_cast<std::size_t>(f.width);
        FUZZ_EXPECT(s.errors.errors.size() == before + (fits ? 0 : 1), std::string("count ") + std::to_string(count) + ": errors");
        check_pure(value, f.decimals, f.width);
        if (fits) check_field_write(s, index, value, "count");
        continue;
      }
      default:  // text into a numeric field: read as a number, then written
        field_text = in.piece();
        v = read_back(field_text);
        FUZZ_EXPECT(same(vq::read_number(field_text), v), std::string("read ") + shown(field_text) + " as " +
                                                              std::to_string(vq::read_number(field_text)) +
                                                              std::string(", expected ") + std::to_string(v));
        break;
    }
    if (!std::isfinite(v)) continue;
    int d = kind == 1 ? in.byte() % 19 : f.decimals;
    check_pure(v, d, in.u16() % 600);

    std::size_t before = s.errors.errors.size();
    if (kind >= 5)
      s.table->replace_text(index, field_text);
    else
      s.table->replace_number(index, v);
    bool certain = text_is_certain(v, f.decimals);
    std::string text = text_of(v, f.decimals);
    auto width = static_cast<std::size_t>(f.width);
    if (certain && text.size() <= width) {
      FUZZ_EXPECT(s.errors.errors.size() == before, "an error writing " + text);
      check_field_write(s, index, v, kind >= 5 ? std::string("text ") + shown(field_text) : "number");
    } else if (certain || text.size() > width + 2) {
      // Too long: the overflow error, and the cell left blank.
      FUZZ_EXPECT(s.errors.errors.size() == before + 1,
                  "no error writing " + text + std::string(" into width ") + std::to_string(width));
      const vq::RunError& error = s.errors.errors.back();
      char message[1200];
      std::snprintf(message, sizeof message,
                    "DBFIDX:FieldPut() or REPLACE...;numeric field overflow in assign;%.*f = %.*f > N%d.%d field;"
                    "RTE 205 (illegal field value)",
                    f.decimals + 2, v, f.decimals, rounded(v, f.decimals), f.width, f.decimals);
      FUZZ_EXPECT(error.code == 205, "overflow error code");
      // Only a field narrower than its decimals overflows on a zero, and
      // which zero the message shows unrounded, 0 or -0, is left open: text
      // such as "-" reads as -0, which the job never writes into a field.
      auto unsigned_zero = [v](std::string shown_text) {
        if (v == 0.0 && shown_text.find(";-0") != std::string::npos) shown_text.erase(shown_text.find(";-0") + 1, 1);
        return shown_text;
      };
      FUZZ_EXPECT_EQUAL(unsigned_zero(error.text), unsigned_zero(message), "overflow error text");
      FUZZ_EXPECT_EQUAL(std::string(s.table->field_bytes(index)), std::string(width, ' '), "cell after an overflow");
      FUZZ_EXPECT(s.table->field_number(index) == 0.0, "a blank cell reads as 0");
    }
  }
  s.errors.errors.clear();
  return 0;
}
