// The index file: any list of keys built into word.idx, rebuilt over part of
// it (as a pack does) and closed, then read back from the bytes alone: the
// header's fields, a tree whose in-order walk gives every key once in key
// order (unsigned bytes, then record number), every page full of at most m
// keys with zeros after them, all leaves on the last level, the pages
// numbered level by level and left to right from 1 without a gap.
//
// Case: a key-length byte (0: the job's 300; 255: 331, which is refused;
// 1 to 127 as they are, 128 to 254 for 204 to 330), a key-count byte (below
// 224 up to 63 keys, above it up to 93, and 255 for 300), a seed, then keys
// as a length byte and bytes each.  Keys beyond those given are drawn from
// the seed over four letters, so that equal keys and long common beginnings
// are common; all are blank-filled to the key length.  Records are numbered
// in the order given, and handed over shuffled.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "testing/recording_errors.h"
#include "worktables/index_file.h"

namespace {

using vq::fuzz::fail;

struct Entry {
  std::uint32_t recno;
  std::string key;
};

std::uint32_t u32(const std::string& b, std::size_t at, int width = 4) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Whether bytes from..to of the text are all NUL (one comparison, not one a
// byte: the checks run over every page of every file).
bool all_zero(const std::string& text, std::size_t from, std::size_t to) {
  static const std::string zeros(1024, '\0');
  return to <= from || text.compare(from, to - from, zeros, 0, to - from) == 0;
}

int plain_keys_per_page(int k) {
  int m = 1016 / (k + 8);
  if (m % 2 == 0) return m - 1;
  return m > 4 ? m - 2 : m;
}

int levels_for(std::size_t keys, int m) {
  int levels = 0;
  for (std::size_t k = keys; k > 0; k /= static_cast<std::size_t>(m + 1)) ++levels;
  return levels;
}

// Walks the tree in the file and checks what the pages say of one another.
class TreeReader {
 public:
  TreeReader(const std::string& file, int k, int m, int levels)
      : file_(file), k_(k), m_(m), levels_(levels), pages_(file.size() / 1024), seen_(pages_, false) {}

  void walk() {
    by_level_.assign(static_cast<std::size_t>(levels_), {});
    visit(1, 0);
    for (std::size_t p = 1; p < pages_; ++p) FUZZ_EXPECT(seen_[p], std::string("page ") + std::to_string(p) + " not in the tree");
    // Level by level, left to right: 1, 2, 3, ... without a gap.
    std::uint32_t next = 1;
    for (const auto& level : by_level_)
      for (std::uint32_t page : level) FUZZ_EXPECT(page == next++, "pages not numbered level by level");
  }
  std::vector<Entry> in_order;

 private:
  void visit(std::uint32_t page, int depth) {
    FUZZ_EXPECT(page >= 1 && page < pages_, std::string("child page ") + std::to_string(page) + " outside the file");
    FUZZ_EXPECT(!seen_[page], std::string("page ") + std::to_string(page) + " reached twice");
    FUZZ_EXPECT(depth < levels_, "a page below the last level");
    seen_[page] = true;
    by_level_[static_cast<std::size_t>(depth)].push_back(page);
    const std::string p = file_.substr(page * 1024, 1024);
    std::uint32_t n = u32(p, 0);
    std::string where = std::string("page ") + std::to_string(page) + ": ";
    FUZZ_EXPECT(n >= 1 && n <= static_cast<std::uint32_t>(m_), where + std::to_string(n) + " keys");
    bool leaf = depth == levels_ - 1;
    std::size_t recnos = 4 * static_cast<std::size_t>(m_) + 8;
    std::size_t keys = 8 * static_cast<std::size_t>(m_) + 8;
    std::size_t used_end = keys + static_cast<std::size_t>(k_ * m_);
    FUZZ_EXPECT(all_zero(p, used_end, 1024), where + "not zero after the keys");
    for (std::uint32_t i = n; i < static_cast<std::uint32_t>(m_); ++i) {
      FUZZ_EXPECT(u32(p, recnos + 4 * i) == 0, where + "a record number after the last key");
      std::size_t key_at = keys + i * static_cast<std::size_t>(k_);
      FUZZ_EXPECT(all_zero(p, key_at, key_at + static_cast<std::size_t>(k_)), where + "key bytes after the last key");
    }
    for (std::uint32_t c = 0; c <= static_cast<std::uint32_t>(m_); ++c) {
      std::uint32_t child = u32(p, 4 + 4 * c);
      if (leaf || c > n)
        FUZZ_EXPECT(child == 0, where + std::string("child ") + std::to_string(c) + " where none belongs");
      else
        FUZZ_EXPECT(child != 0, where + std::string("child ") + std::to_string(c) + " missing");
    }
    for (std::uint32_t i = 0; i <= n; ++i) {
      if (!leaf) visit(u32(p, 4 + 4 * i), depth + 1);
      if (i < n)
        in_order.push_back(
            {u32(p, recnos + 4 * i), p.substr(keys + i * static_cast<std::size_t>(k_), static_cast<std::size_t>(k_))});
    }
  }

  const std::string& file_;
  int k_;
  int m_;
  int levels_;
  std::size_t pages_;
  std::vector<bool> seen_;
  std::vector<std::vector<std::uint32_t>> by_level_;
};

// Key order: unsigned bytes, then record number.  The entries come in
// record order, so a stable sort on the bytes alone gives it.
std::vector<Entry> in_key_order(std::vector<Entry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

// Checks the whole file for these entries, given in key order.
// levels_before: byte 5 when no tree is built (the level count of an
// earlier build, or 0).
void check_file(const std::string& file, int k, const std::vector<Entry>& entries, std::uint8_t table_counter,
                std::uint16_t write_count, int levels_before, const std::string& when) {
  int m = plain_keys_per_page(k);
  std::string where = when + std::string(", ") + std::to_string(entries.size()) + std::string(" keys of ") + std::to_string(k) + " bytes: ";
  FUZZ_EXPECT(file.size() % 1024 == 0 && !file.empty(), where + std::string("file of ") + std::to_string(file.size()) + " bytes");
  std::size_t pages = file.size() / 1024;
  int levels = entries.empty() ? levels_before : levels_for(entries.size(), m);
  FUZZ_EXPECT(file[0] == 'R' && file[1] == 0 && u32(file, 2, 2) == static_cast<std::uint32_t>(k) && file[4] == 'C',
              where + "header bytes 0 to 4");
  FUZZ_EXPECT(static_cast<unsigned char>(file[5]) == levels, where + std::string("level count ") + std::to_string(file[5]));
  FUZZ_EXPECT(file[6] == 1 && static_cast<std::uint8_t>(file[7]) == table_counter, where + "header bytes 6 and 7");
  FUZZ_EXPECT(
      u32(file, 8, 2) == 1024 && u32(file, 10, 2) == write_count,
      where + std::string("index write count ") + std::to_string(u32(file, 10, 2)) + std::string(", expected ") + std::to_string(write_count));
  FUZZ_EXPECT(u32(file, 12) == entries.size() && u32(file, 16) == 1 && u32(file, 20) == 0 &&
                  u32(file, 24) == static_cast<std::uint32_t>(m) && u32(file, 28) == pages,
              where + "key count, root, free page, keys per page or page count");
  FUZZ_EXPECT(all_zero(file, 32, 82), where + "reserved header bytes");
  FUZZ_EXPECT(file.compare(82, 5, std::string("word\0", 5)) == 0, where + "key expression");
  FUZZ_EXPECT(all_zero(file, 87, 512), where + "after the key expression");
  FUZZ_EXPECT(file[512] == 'R', where + "second half");
  std::string table_name("words.dbf");
  table_name.resize(20, '\0');
  FUZZ_EXPECT(file.compare(518, 20, table_name) == 0, where + "table name");
  FUZZ_EXPECT(all_zero(file, 513, 518), where + "second half bytes 1 to 5");
  FUZZ_EXPECT(all_zero(file, 538, 768), where + "filter and reserved bytes");
  static const std::string identity = [] {
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }();
  FUZZ_EXPECT(file.compare(768, 256, identity) == 0, where + "collation table");
  if (entries.empty()) {
    FUZZ_EXPECT(pages == 1, where + "pages without keys");
    return;
  }
  TreeReader tree(file, k, m, levels);
  tree.walk();
  FUZZ_EXPECT(tree.in_order.size() == entries.size(), where + "keys in the tree");
  for (std::size_t i = 0; i < entries.size(); ++i)
    FUZZ_EXPECT(tree.in_order[i].recno == entries[i].recno && tree.in_order[i].key == entries[i].key,
                where + std::string("key ") + std::to_string(i + 1) + " in key order is record " +
                    std::to_string(tree.in_order[i].recno) + std::string(", expected ") + std::to_string(entries[i].recno));
}

std::vector<vq::worktables::IndexKey> keys_of(const std::vector<Entry>& entries) {
  std::vector<vq::worktables::IndexKey> keys;
  for (const Entry& e : entries) keys.push_back({e.recno, e.key});
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vq::fuzz;
  enter_scratch_dir();
  Bytes in(data, size);
  std::uint8_t length_byte = in.byte();
  int k = length_byte == 0     ? 300
          : length_byte == 255 ? 331
          : length_byte < 128  ? length_byte
                               : 204 + (length_byte - 128);
  // Mostly small lists, now and then up to four levels of pages (with the
  // job's key length), and at 255 five levels: long lists are slow to sort
  // and the fuzzer likes them, so they are kept few.
  std::uint8_t count_byte = in.byte();
  std::size_t count = count_byte < 224 ? count_byte % 64u : count_byte < 255 ? (count_byte - 223u) * 3u : 300u;
  std::uint64_t seed = in.u64() | 1;
  auto random = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  std::vector<Entry> entries;
  for (std::uint32_t r = 1; r <= count; ++r) {
    std::string key;
    if (!in.empty()) {
      key = in.piece();
    } else {
      std::size_t length = random() % 6;
      for (std::size_t i = 0; i < length; ++i) key += "Nn \t"[random() % 4];
    }
    key.resize(static_cast<std::size_t>(k), ' ');
    entries.push_back({r, key});
  }
  std::vector<Entry> handed = entries;
  for (std::size_t i = handed.size(); i > 1; --i) std::swap(handed[i - 1], handed[random() % i]);

  auto counter = static_cast<std::uint8_t>(random());
  vq::testing::RecordingErrors errors;
  auto index =
      vq::worktables::IndexFile::create("word.idx", "word", k, "/some/dir/words.dbf", keys_of(handed), counter, errors);
  if (k > 330) {
    FUZZ_EXPECT(index == nullptr && errors.errors.size() == 1, "a key of 331 bytes not refused");
    return 0;
  }
  FUZZ_EXPECT(index != nullptr && errors.errors.empty(), "index not created");
  int m = plain_keys_per_page(k);
  std::string created = read_whole_file("word.idx");
  std::vector<Entry> sorted = in_key_order(entries);
  check_file(created, k, sorted, counter, static_cast<std::uint16_t>(created.size() / 1024 - 1), 0, "created");
  std::vector<std::uint32_t> order;
  for (const Entry& e : sorted) order.push_back(e.recno);
  FUZZ_EXPECT(index->order() == order, "the order handed to the table");

  // The rebuild after a pack: the records left, numbered again from 1.
  std::vector<Entry> kept;
  for (const Entry& e : entries)
    if (random() % 3 != 0) kept.push_back({static_cast<std::uint32_t>(kept.size() + 1), e.key});
  int levels_before = levels_for(entries.size(), m);
  auto rebuilt_counter = static_cast<std::uint8_t>(random());
  index->rebuild(keys_of(kept), rebuilt_counter);
  check_file(read_whole_file("word.idx"), k, in_key_order(kept), rebuilt_counter, rebuilt_counter, levels_before,
             "rebuilt");

  // Closing writes the table's counter into the first 32 bytes, nothing else.
  std::string before = read_whole_file("word.idx");
  auto closing_counter = static_cast<std::uint8_t>(random());
  index->close(closing_counter);
  before[7] = static_cast<char>(closing_counter);
  FUZZ_EXPECT(read_whole_file("word.idx") == before, "closing changed more than the table's counter");
  FUZZ_EXPECT(errors.errors.empty(), "an error");
  return 0;
}
