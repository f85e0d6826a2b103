#include "data/encoding_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "data_fixture.h"

namespace quarnel {
namespace {

constexpr std::size_t kLength = 4;  // records of four digits
constexpr std::size_t kSlack = 16;

// Each record's text: its digits with the leading zeros dropped, then as many '+' as its
// last digit, and a newline; so texts differ in length from record to record. Stores
// whole words, as the real encoders do, into the slack after the text.
char* encode(const char* records, std::size_t count, char* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* r = records + i * kLength;
    std::memset(out, '#', 16);
    std::size_t skip = 0;
    while (skip < kLength - 1 && r[skip] == '0') ++skip;
    std::memcpy(out, r + skip, kLength - skip);
    out += kLength - skip;
    std::memset(out, '+', static_cast<std::size_t>(r[kLength - 1] - '0'));
    out += r[kLength - 1] - '0';
    *out++ = '\n';
  }
  return out;
}
constexpr std::size_t kMaxText = kLength + 9 + 1;

std::string records(std::size_t n) {
  std::string all;
  for (std::size_t i = 0; i < n; ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04zu", i * 37 % 10000);
    all += digits;
  }
  return all;
}

// Reads records of `all` by their number, and counts the records read.
struct Source {
  const std::string& all;
  std::shared_ptr<std::atomic<std::size_t>> read = std::make_shared<std::atomic<std::size_t>>(0);
  void operator()(std::uint64_t first, std::size_t count, char* into) const {
    std::memcpy(into, all.data() + first * kLength, count * kLength);
    *read += count;
  }
};

std::string encoded_in_turn(const std::string& all) {
  std::string text(all.size() / kLength * kMaxText + kSlack, '\0');
  text.resize(static_cast<std::size_t>(encode(all.data(), all.size() / kLength, text.data()) - text.data()));
  return text;
}

// Any number of workers, blocks of any size (a few records or more than the table) and
// any number of records, whole blocks or not, give the text of the records in turn.
TEST(EncodingPoolTest, TextComesOutInRecordOrder) {
  for (unsigned workers : {1u, 2u, 3u, 5u}) {
    for (std::size_t block_records : {1u, 2u, 7u, 64u, 5000u}) {
      for (std::size_t count : {0u, 1u, 6u, 7u, 8u, 1000u}) {
        const std::string all = records(count);
        // Blocks bounded by the bytes of their records, or by the most text they may give.
        const EncodingPool::Layout layout = count % 2 ? EncodingPool::Layout{kLength, kSlack, kMaxText, block_records * kLength, 1 << 20}
                                                      : EncodingPool::Layout{kLength, kSlack, kMaxText, 1 << 20, block_records * kMaxText};
        ASSERT_EQ(EncodingPool::block_records(layout), block_records);
        EncodingPool pool(workers, layout);
        std::string text;
        std::size_t reported = 0;
        const std::uint64_t written = pool.run(count, Source{all}, encode, [&](std::span<const std::string_view> pieces, std::size_t n) {
          for (std::string_view piece : pieces) text += piece;
          reported += n;
        });
        const std::string what = std::to_string(workers) + " workers, blocks of " + std::to_string(block_records) + ", " +
                                 std::to_string(count) + " records";
        EXPECT_EQ(written, count) << what;
        EXPECT_EQ(reported, count) << what;
        EXPECT_EQ(text, encoded_in_turn(all)) << what;
      }
    }
  }
}

// A write that fails ends the run there: nothing more is read or written, and the pool
// can be dropped while the workers were busy with the next block.
TEST(EncodingPoolTest, AFailedWriteEndsTheRun) {
  const std::string all = records(1000);
  Source source{all};
  int writes = 0;
  {
    EncodingPool pool(3, {kLength, kSlack, kMaxText, 10 * kLength, 1 << 20});
    EXPECT_THROW(pool.run(1000, source, encode,
                          [&](std::span<const std::string_view>, std::size_t) {
                            if (++writes == 2) throw std::runtime_error("disk full");
                          }),
                 std::runtime_error);
  }
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(*source.read, 3u * 10);  // the third block was read, never written
}

// Lines much longer than their records keep a block's text within its budget: at least
// one record to a block, whatever the budget.
TEST(EncodingPoolTest, ABlockHoldsWhatFitsInBothBudgets) {
  struct Case {
    EncodingPool::Layout layout;
    std::size_t records;
  } cases[] = {{{4, 16, 14, 4000, 1 << 20}, 1000},
               {{4, 16, 14, 4000, 140}, 10},
               {{1, 16, 900, 1 << 20, 4 << 20}, 4660},
               {{4, 16, 14, 2, 140}, 1},
               {{4, 16, 100000, 4000, 4096}, 1}};
  for (const auto& c : cases) EXPECT_EQ(EncodingPool::block_records(c.layout), c.records) << c.records;
}

// Several processors get workers, one for each up to eight; one processor copies on the
// calling thread alone.
TEST(EncodingPoolTest, WorkersForTheProcessorsThereAre) {
  cpu_set_t usable;
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  const auto processors = static_cast<unsigned>(CPU_COUNT(&usable));
  const unsigned workers = EncodingPool::workers_for_copy();
  if (processors > 1) {
    EXPECT_GE(workers, 1u);
  }
  EXPECT_LE(workers, std::min(processors, 8u));
  testing::OneProcessor one;
  EXPECT_EQ(EncodingPool::workers_for_copy(), 0u);
}

}  // namespace
}  // namespace quarnel
