#include "worktables/index_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "worktables/dbf_layout.h"

namespace vq::worktables {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingErrors : public ErrorHandler {
 public:
  ErrorAnswer on_error(const RunError& error) override {
    seen.push_back(error);
    return answer;
  }
  std::vector<RunError> seen;
  ErrorAnswer answer = ErrorAnswer::ignore;
};

// A table's key column: record r (from 1) holds words[r - 1], blank-padded to
// the key length as the field stores it.
struct Keys {
  int key_length = 300;
  std::vector<std::string> words;

  void add(std::string word) {
    word.resize(static_cast<std::size_t>(key_length), ' ');
    words.push_back(std::move(word));
  }
  std::vector<IndexKey> entries() const {
    std::vector<IndexKey> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      out.push_back({static_cast<std::uint32_t>(i + 1), words[i]});
    }
    return out;
  }
  const std::string& of(std::uint32_t recno) const { return words[recno - 1]; }
};

// K records where key number i (1 = smallest) is held by record K + 1 - i, so
// that the build has to sort them.
Keys numbered_keys(int count, int key_length = 300) {
  Keys keys;
  keys.key_length = key_length;
  char text[16];
  for (int r = 1; r <= count; ++r) {
    std::snprintf(text, sizeof text, "%04d", count + 1 - r);
    keys.add(text);
  }
  return keys;
}

std::uint32_t record_of_key(int count, std::uint32_t key_number) {
  return static_cast<std::uint32_t>(count) + 1 - key_number;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t u32(const Bytes& file, std::size_t at) { return get_u32(file.data() + at); }
std::uint16_t u16(const Bytes& file, std::size_t at) { return get_u16(file.data() + at); }

class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vq_index_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    DiskFile::clear_injected_failure();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<IndexFile> create(const Keys& keys, std::uint8_t counter = 1) {
    return IndexFile::create("word.idx", "word", keys.key_length, "words.dbf", keys.entries(),
                             counter, errors_);
  }

  RecordingErrors errors_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// A tree page of the job's index: m = 3, k = 300, so n at 0, children at
// 4..19, record numbers at 20..31, keys at 32, 332 and 632, zero from 932.
struct PageExpect {
  std::uint32_t page;
  std::vector<std::uint32_t> recnos;
  std::vector<std::uint32_t> children;  // empty for a leaf
};

void expect_page(const Bytes& file, const PageExpect& want, const Keys& keys) {
  SCOPED_TRACE("page " + std::to_string(want.page));
  const std::size_t base = 1024 * std::size_t{want.page};
  ASSERT_LE(base + 1024, file.size());
  EXPECT_EQ(u32(file, base), want.recnos.size());
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint32_t child = i < want.children.size() ? want.children[i] : 0;
    EXPECT_EQ(u32(file, base + 4 + 4 * i), child) << "child " << i;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint32_t recno = i < want.recnos.size() ? want.recnos[i] : 0;
    EXPECT_EQ(u32(file, base + 20 + 4 * i), recno) << "record number " << i;
    std::string key(file.begin() + static_cast<std::ptrdiff_t>(base + 32 + 300 * i),
                    file.begin() + static_cast<std::ptrdiff_t>(base + 332 + 300 * i));
    EXPECT_EQ(key, recno != 0 ? keys.of(recno) : std::string(300, '\0')) << "key " << i;
  }
  for (std::size_t at = 932; at < 1024; ++at) ASSERT_EQ(file[base + at], 0) << "byte " << at;
}

// Walks the tree from page 1 and checks its shape: every page holds 1 to m
// keys with the key bytes of its records, inner pages have n + 1 children,
// leaves none, all leaves on one level, every page used once.  Returns the
// record numbers in key order.
struct Walk {
  const Bytes& file;
  int key_length;
  std::uint32_t m;
  const Keys& keys;
  std::vector<std::uint32_t> order;
  std::set<std::uint32_t> visited;
  int leaf_depth = -1;

  void page(std::uint32_t number, int depth) {
    ASSERT_TRUE(visited.insert(number).second) << "page " << number << " twice";
    const std::size_t base = 1024 * std::size_t{number};
    ASSERT_LE(base + 1024, file.size());
    const std::uint32_t n = u32(file, base);
    ASSERT_GE(n, 1u);
    ASSERT_LE(n, m);
    const bool leaf = u32(file, base + 4) == 0;
    if (leaf) {
      if (leaf_depth < 0) leaf_depth = depth;
      ASSERT_EQ(depth, leaf_depth) << "leaf page " << number;
    }
    for (std::uint32_t i = 0; i <= n; ++i) {
      std::uint32_t child = u32(file, base + 4 + 4 * i);
      if (leaf) {
        ASSERT_EQ(child, 0u);
      } else {
        ASSERT_NE(child, 0u);
        page(child, depth + 1);
      }
      if (i == n) break;
      std::uint32_t recno = u32(file, base + 4 * m + 8 + 4 * i);
      std::size_t at = base + 8 * m + 8 + static_cast<std::size_t>(key_length) * i;
      ASSERT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at) + key_length),
                keys.of(recno));
      order.push_back(recno);
    }
  }
};

TEST(KeysPerPage, FollowsTheOddCountRule) {
  struct Case {
    int key_length;
    int expected;
  };
  const Case cases[] = {
      {300, 3},  // 1016 div 308 = 3: odd, not above 4
      {330, 3},  // 1016 div 338 = 3
      {200, 3},  // 4: even, one off
      {120, 5},  // 7: odd above 4, two off
      {119, 7},  // 8: even
      {50, 15},  // 17: odd
      {4, 83},   // 84: even
      {1, 111},  // 112: even
  };
  for (const Case& c : cases) EXPECT_EQ(keys_per_page(c.key_length), c.expected) << c.key_length;
}

// The word table's example: the word list net, (empty), Net, net, two blanks
// and net, net and two blanks, tab and net.  The index is created over all
// seven records, then the pack keeps net, Net, two blanks and net, tab and net
// (write counter 1 in the fresh table file) and rebuilds it, and clearing the
// index list closes it.
TEST_F(IndexFileTest, WordTableExampleLeavesTheGoldenFile) {
  Keys imported;
  for (const char* word : {"net", "", "Net", "net", "  net", "net  ", "\tnet"}) imported.add(word);
  auto index = create(imported, 6);
  ASSERT_NE(index, nullptr);
  // tab < blank < N < n; a blank word sorts below two blanks and net; equal
  // words by record number.
  EXPECT_EQ(index->order(), (std::vector<std::uint32_t>{7, 2, 5, 3, 1, 4, 6}));

  Keys packed;
  for (const char* word : {"net", "Net", "  net", "\tnet"}) packed.add(word);
  index->rebuild(packed.entries(), 1);
  EXPECT_EQ(index->order(), (std::vector<std::uint32_t>{4, 3, 2, 1}));
  index->close(1);
  EXPECT_FALSE(index->is_open());

  Bytes file = read_file("word.idx");
  ASSERT_EQ(file.size(), 4u * 1024);
  Bytes header(1024, 0);
  const std::uint8_t first[32] = {0x52, 0x00, 0x2C, 0x01, 0x43, 0x02, 0x01, 0x01, 0x00, 0x04, 0x01,
                                  0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
  std::copy(std::begin(first), std::end(first), header.begin());
  const std::string expression = "word";
  std::copy(expression.begin(), expression.end(), header.begin() + 82);
  header[512] = 'R';
  const std::string table = "words.dbf";
  std::copy(table.begin(), table.end(), header.begin() + 518);
  for (int i = 0; i < 256; ++i) header[768 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 1024), header);

  expect_page(file, {1, {2}, {2, 3}}, packed);
  expect_page(file, {2, {4, 3}, {}}, packed);
  expect_page(file, {3, {1}, {}}, packed);
}

// Keys numbered 1 to K in key order, m = 3, as a new index holds them.
TEST_F(IndexFileTest, LaysOutPagesLevelByLevel) {
  struct Case {
    int count;
    int levels;
    std::uint32_t pages_in_file;
    std::vector<PageExpect> pages;  // by key number
  };
  const std::vector<Case> cases = {
      {3, 1, 2, {{1, {1, 2, 3}, {}}}},
      {8, 2, 5, {{1, {3, 6}, {2, 3, 4}}, {2, {1, 2}, {}}, {3, {4, 5}, {}}, {4, {7, 8}, {}}}},
      {16, 3, 9,
       {{1, {10}, {2, 3}},
        {2, {3, 7}, {4, 5, 6}},
        {3, {14}, {7, 8}},
        {4, {1, 2}, {}},
        {5, {4, 5, 6}, {}},
        {6, {8, 9}, {}},
        {7, {11, 12, 13}, {}},
        {8, {15, 16}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("K = " + std::to_string(c.count));
    Keys keys = numbered_keys(c.count);
    ASSERT_NE(create(keys, 9), nullptr);
    Bytes file = read_file("word.idx");
    ASSERT_EQ(file.size(), 1024 * std::size_t{c.pages_in_file});
    EXPECT_EQ(file[5], c.levels);
    EXPECT_EQ(file[7], 9);                                 // the table's write counter
    EXPECT_EQ(u16(file, 10), c.pages_in_file - 1);         // one write per tree page
    EXPECT_EQ(u32(file, 12), static_cast<std::uint32_t>(c.count));
    EXPECT_EQ(u32(file, 16), 1u);
    EXPECT_EQ(u32(file, 20), 0u);
    EXPECT_EQ(u32(file, 24), 3u);
    EXPECT_EQ(u32(file, 28), c.pages_in_file);
    for (PageExpect page : c.pages) {
      for (std::uint32_t& key : page.recnos) key = record_of_key(c.count, key);
      expect_page(file, page, keys);
    }
  }
}

// The tree's shape for many keys and other page capacities: levels and page
// counts worked out from the level plan by hand.
TEST_F(IndexFileTest, BuildsABalancedTreeOfEveryKey) {
  struct Case {
    int key_length;
    int count;
    int levels;
    std::uint32_t tree_pages;
  };
  const Case cases[] = {
      {300, 1024, 6, 347},   // m = 3: 257 + 65 + 17 + 5 + 2 + 1 pages, 356,352 bytes
      {120, 777, 4, 157},    // m = 5: 130 + 22 + 4 + 1
      {4, 9999, 3, 123},     // m = 83: 120 + 2 + 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.key_length) + ", K = " + std::to_string(c.count));
    Keys keys = numbered_keys(c.count, c.key_length);
    auto index = create(keys);
    ASSERT_NE(index, nullptr);
    Bytes file = read_file("word.idx");
    ASSERT_EQ(file.size(), 1024 * std::size_t{c.tree_pages + 1});
    EXPECT_EQ(file[5], c.levels);
    EXPECT_EQ(u16(file, 10), c.tree_pages);
    EXPECT_EQ(u32(file, 28), c.tree_pages + 1);

    std::vector<std::uint32_t> expected;
    for (int r = c.count; r >= 1; --r) expected.push_back(static_cast<std::uint32_t>(r));
    EXPECT_EQ(index->order(), expected);
    Walk walk{file, c.key_length, static_cast<std::uint32_t>(keys_per_page(c.key_length)), keys,
              {}, {}, -1};
    walk.page(1, 0);
    EXPECT_EQ(walk.order, expected);
    EXPECT_EQ(walk.visited.size(), c.tree_pages);
    EXPECT_EQ(walk.leaf_depth + 1, c.levels);
  }
}

TEST_F(IndexFileTest, OrdersUnsignedBytesThenRecordNumbers) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::uint32_t> order;
  };
  std::vector<std::string> same(100, "same");
  std::vector<std::uint32_t> ascending;
  for (std::uint32_t r = 1; r <= 100; ++r) ascending.push_back(r);
  const std::vector<Case> cases = {
      {{"b", "a", "b"}, {2, 1, 3}},
      {{"\xB0", "z", "\x09", "Z", "zz"}, {3, 4, 2, 5, 1}},
      {same, ascending},
  };
  for (const Case& c : cases) {
    Keys keys;
    for (const std::string& word : c.words) keys.add(word);
    auto index = create(keys);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->order(), c.order);
    Bytes file = read_file("word.idx");
    Walk walk{file, 300, 3, keys, {}, {}, -1};
    walk.page(1, 0);
    EXPECT_EQ(walk.order, c.order);
  }
}

TEST_F(IndexFileTest, EmptyTableGivesTheHeaderPageAlone) {
  auto index = IndexFile::create("word.idx", "word", 300, "data/words.dbf", {}, 1, errors_);
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->order().empty());
  index->close(1);
  Bytes file = read_file("word.idx");
  ASSERT_EQ(file.size(), 1024u);
  const Bytes first = {0x52, 0x00, 0x2C, 0x01, 0x43, 0x00, 0x01, 0x01, 0x00, 0x04, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), first);
  // The table's name is stored without its directory.
  EXPECT_EQ(std::string(file.begin() + 518, file.begin() + 538),
            std::string("words.dbf") + std::string(11, '\0'));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(file[768 + static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(errors_.seen.empty());
}

// The pack's rebuild empties the file first; usIdxWrCnt ends as the table's
// write counter whatever the number of pages, and with no records the level
// count of the earlier build stays in byte 5.
TEST_F(IndexFileTest, RebuildReplacesTheTree) {
  struct Case {
    int first_count;
    int second_count;
    int levels;
    std::uint32_t pages_in_file;
  };
  const Case cases[] = {
      {5, 0, 2, 1},    // every record was an empty word
      {16, 3, 1, 2},
      {3, 16, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_count) + " then " + std::to_string(c.second_count));
    auto index = create(numbered_keys(c.first_count), 7);
    ASSERT_NE(index, nullptr);
    Keys second = numbered_keys(c.second_count);
    index->rebuild(second.entries(), 1);
    EXPECT_EQ(index->order().size(), static_cast<std::size_t>(c.second_count));
    index->close(1);
    Bytes file = read_file("word.idx");
    ASSERT_EQ(file.size(), 1024 * std::size_t{c.pages_in_file});
    EXPECT_EQ(file[5], c.levels);
    EXPECT_EQ(file[7], 1);
    EXPECT_EQ(u16(file, 10), 1);
    EXPECT_EQ(u32(file, 12), static_cast<std::uint32_t>(c.second_count));
    EXPECT_EQ(u32(file, 16), 1u);
    EXPECT_EQ(u32(file, 20), 0u);
    EXPECT_EQ(u32(file, 28), c.pages_in_file);
    EXPECT_EQ(file[512], 'R');
    EXPECT_EQ(file[768 + 0x41], 0x41);
  }
  EXPECT_TRUE(errors_.seen.empty());
}

TEST_F(IndexFileTest, CloseRewritesOnlyTheWriteCounter) {
  auto index = create(numbered_keys(8), 3);
  ASSERT_NE(index, nullptr);
  Bytes before = read_file("word.idx");
  index->close(9);
  Bytes after = read_file("word.idx");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(before[7], 3);
  before[7] = 9;
  EXPECT_EQ(after, before);
}

TEST_F(IndexFileTest, KeyExpressionFillsTheFirstHalfUpToItsLastByte) {
  const std::string longest(429, 'x');
  auto index = IndexFile::create("word.idx", longest, 300, "words.dbf", {}, 1, errors_);
  ASSERT_NE(index, nullptr);
  Bytes file = read_file("word.idx");
  EXPECT_EQ(std::string(file.begin() + 82, file.begin() + 511), longest);
  EXPECT_EQ(file[511], 0);
  EXPECT_EQ(file[512], 'R');
}

TEST_F(IndexFileTest, UnwritableNameGivesNoIndexAndNoError) {
  std::filesystem::create_directory("word.idx");
  EXPECT_EQ(create(numbered_keys(4)), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory("word.idx"));
  std::filesystem::remove("word.idx");

  { std::ofstream("word.idx") << "keep"; }
  ASSERT_EQ(::chmod("word.idx", 0444), 0);
  EXPECT_EQ(create(numbered_keys(4)), nullptr);
  Bytes kept = read_file("word.idx");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");

  EXPECT_TRUE(errors_.seen.empty());
}

TEST_F(IndexFileTest, RefusesKeysItCannotIndex) {
  struct Case {
    int key_length;
    std::string expression;
  };
  const Case cases[] = {{0, "word"}, {331, "word"}, {300, std::string(430, 'x')}};
  for (const Case& c : cases) {
    errors_.seen.clear();
    auto index = IndexFile::create("word.idx", c.expression, c.key_length, "words.dbf", {}, 1,
                                   errors_);
    EXPECT_EQ(index, nullptr);
    ASSERT_EQ(errors_.seen.size(), 1u);
    EXPECT_EQ(errors_.seen[0].kind, ErrorKind::run_time);
    EXPECT_FALSE(std::filesystem::exists("word.idx"));
  }
}

TEST_F(IndexFileTest, IgnoredWriteFailureGivesUpTheBuild) {
  const std::uint64_t fail_after[] = {0, 100 * 1024};
  for (std::uint64_t bytes : fail_after) {
    SCOPED_TRACE(bytes);
    errors_.seen.clear();
    DiskFile::inject_write_failure(bytes);
    Keys keys = numbered_keys(1024);
    auto index = create(keys);
    DiskFile::clear_injected_failure();
    ASSERT_NE(index, nullptr);
    ASSERT_FALSE(errors_.seen.empty());
    for (const RunError& error : errors_.seen) {
      EXPECT_EQ(error.kind, ErrorKind::io);
      EXPECT_EQ(error.code, 103);
    }
    // The table's order does not depend on the file.
    ASSERT_EQ(index->order().size(), 1024u);
    EXPECT_EQ(index->order().front(), 1024u);
    EXPECT_LE(std::filesystem::file_size("word.idx"), 356352u);
    index->close(1);
  }
}

TEST_F(IndexFileTest, AbortedWriteFailureEndsTheJob) {
  errors_.answer = ErrorAnswer::abort;
  DiskFile::inject_write_failure(0);
  EXPECT_THROW(create(numbered_keys(8)), JobEnd);
}

}  // namespace
}  // namespace vq::worktables
