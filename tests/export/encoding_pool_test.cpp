#include "export/encoding_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/data_fixture.h"
#include "support/same_bytes.h"

namespace quarnel {
namespace {

constexpr std::size_t kLength = 4;  // records of four digits
constexpr std::size_t kSlack = 16;

// Each record's text: its digits with the leading zeros dropped, then as many '+' as its
// last digit, and a newline; so texts differ in length from record to record. Stores
// whole words, as the real encoders do, into the slack after the text.
char* encode_records(const char* records, std::size_t count, char* out) {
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

EncodingPool::Encoded encode(unsigned, std::size_t, std::uint64_t, const char* records, std::size_t count, char* out) {
  return {encode_records(records, count, out), count};
}

std::string records(std::size_t n) {
  std::string all;
  for (std::size_t i = 0; i < n; ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04zu", i * 37 % 10000);
    all += digits;
  }
  return all;
}

// Reads records of `all` by their number; a read that reaches record `fails_at` fails.
struct Source {
  const std::string& all;
  std::uint64_t fails_at = ~std::uint64_t{0};
  bool operator()(std::uint64_t first, std::size_t count, char* into) const {
    if (first + count > fails_at) return false;
    std::memcpy(into, all.data() + first * kLength, count * kLength);
    return true;
  }
};

std::string encoded_in_turn(const std::string& all) {
  std::string text(all.size() / kLength * kMaxText + kSlack, '\0');
  text.resize(static_cast<std::size_t>(encode_records(all.data(), all.size() / kLength, text.data()) - text.data()));
  return text;
}

// Any number of workers, blocks of any size (a few records or more than the table) in
// parts of any size, and any number of records, whole blocks or not, give the text of the
// records in turn; each part's write is told the place where its encoding kept things.
TEST(EncodingPoolTest, TextComesOutInRecordOrder) {
  for (unsigned workers : {1u, 2u, 3u, 5u}) {
    for (std::size_t block_records : {1u, 2u, 7u, 64u, 5000u}) {
      for (std::size_t part_records : {0u, 1u, 3u}) {
        for (std::size_t count : {0u, 1u, 6u, 7u, 8u, 1000u}) {
          const std::string all = records(count);
          // Blocks bounded by the bytes of their records, or by the most text they may give.
          EncodingPool::Layout layout =
              count % 2 ? EncodingPool::Layout{kLength, kSlack, kMaxText, block_records * kLength, 1 << 20}
                        : EncodingPool::Layout{kLength, kSlack, kMaxText, 1 << 20, block_records * kMaxText};
          layout.part_bytes = part_records * kLength;
          ASSERT_EQ(EncodingPool::block_records(layout), block_records);
          EncodingPool pool(workers, layout);
          std::string text;
          std::size_t reported = 0;
          std::atomic<bool> numbered = true;  // each share is told the number of its first record
          std::vector<std::uint64_t> kept(pool.places(), ~std::uint64_t{0});  // each place's first record
          std::uint64_t next = 0;
          bool placed = true;
          const auto encode_numbered = [&](unsigned e, std::size_t place, std::uint64_t first, const char* r,
                                           std::size_t n, char* out) {
            if (std::memcmp(r, all.data() + first * kLength, n * kLength) != 0) numbered = false;
            kept.at(place) = first;
            return encode(e, place, first, r, n, out);
          };
          const EncodingPool::Outcome outcome =
              pool.run(count, Source{all}, encode_numbered,
                       [&](std::span<const std::string_view> pieces, std::size_t n, std::size_t place) {
                         for (std::string_view piece : pieces) {
                           placed = placed && kept.at(place++) == next;
                           next += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
                           text += piece;
                         }
                         reported += n;
                         return true;
                       });
          const std::uint64_t written = outcome.lines;
          EXPECT_EQ(outcome.stop, EncodingPool::Stop::None);
          const std::string what = std::to_string(workers) + " workers, blocks of " + std::to_string(block_records) +
                                   ", parts of " + std::to_string(part_records) + ", " + std::to_string(count) +
                                   " records";
          EXPECT_EQ(written, count) << what;
          EXPECT_EQ(reported, count) << what;
          EXPECT_SAME_BYTES(encoded_in_turn(all), text) << what;
          EXPECT_TRUE(numbered) << what;
          EXPECT_TRUE(placed) << what;
        }
      }
    }
  }
}

// A write that fails, throws, a read that fails or an encoder out of memory ends the run
// there: what was written is the text of the records in turn up to a block's end, and
// nothing is written after it; the pool can be dropped while the workers were busy with
// the next block.
TEST(EncodingPoolTest, AFailureEndsTheRunAndNothingIsWrittenAfterIt) {
  const std::string all = records(1000);
  const std::string whole = encoded_in_turn(all);
  enum class Fault { WriteFails, WriteThrows, ReadFails, EncoderOutOfMemory };
  for (Fault fault : {Fault::WriteFails, Fault::WriteThrows, Fault::ReadFails, Fault::EncoderOutOfMemory}) {
    std::string text;
    int writes = 0;
    bool after_failure = false;
    bool failed = false;
    EncodingPool::Outcome outcome;
    {
      EncodingPool pool(3, {kLength, kSlack, kMaxText, 10 * kLength, 1 << 20, 2 * kLength});
      const auto write = [&](std::span<const std::string_view> pieces, std::size_t, std::size_t) {
        after_failure = after_failure || failed;
        if (++writes == 2 && fault == Fault::WriteThrows) throw std::runtime_error("disk full");
        if (writes == 2 && fault == Fault::WriteFails) return !(failed = true);
        for (std::string_view piece : pieces) text += piece;
        return true;
      };
      const auto encode_or_fail = [&](unsigned w, std::size_t place, std::uint64_t first, const char* r, std::size_t n,
                                      char* out) {
        if (fault == Fault::EncoderOutOfMemory && r[0] == all[50 * kLength]) throw std::bad_alloc();
        return encode(w, place, first, r, n, out);
      };
      const Source source{all, fault == Fault::ReadFails ? 50u : ~std::uint64_t{0}};
      if (fault == Fault::WriteThrows) EXPECT_THROW(pool.run(1000, source, encode_or_fail, write), std::runtime_error);
      else outcome = pool.run(1000, source, encode_or_fail, write);
    }
    EXPECT_FALSE(after_failure);
    EXPECT_SAME_BYTES(whole.substr(0, text.size()), text);
    switch (fault) {
      case Fault::WriteFails: EXPECT_EQ(outcome.stop, EncodingPool::Stop::WriteStopped); break;
      case Fault::WriteThrows: break;
      case Fault::ReadFails: EXPECT_EQ(outcome.stop, EncodingPool::Stop::ReadFailed); break;
      case Fault::EncoderOutOfMemory: EXPECT_EQ(outcome.stop, EncodingPool::Stop::OutOfMemory); break;
    }
    if (fault != Fault::WriteThrows) {
      EXPECT_LT(outcome.lines, 1000u);
      EXPECT_SAME_BYTES(encoded_in_turn(all.substr(0, outcome.lines * kLength)), text);
    }
  }
}

// Encoders that throw at records of their own, in parts that different threads take and
// finish in any order: the run ends at the first of them in record order, with what it
// threw, and the text before that block is whole.
TEST(EncodingPoolTest, TheFirstFailureInRecordOrderEndsTheRun) {
  const std::string all = records(1000);
  for (std::uint64_t first_failing : {0u, 7u, 95u, 500u, 999u}) {
    SCOPED_TRACE(first_failing);
    std::string text;
    EncodingPool pool(3, {kLength, kSlack, kMaxText, 10 * kLength, 1 << 20, 2 * kLength});
    const auto write = [&](std::span<const std::string_view> pieces, std::size_t, std::size_t) {
      for (std::string_view piece : pieces) text += piece;
      return true;
    };
    // Every record from first_failing on fails, each part's first with its own number.
    const auto encode_or_throw = [&](unsigned w, std::size_t place, std::uint64_t first, const char* r, std::size_t n,
                                     char* out) -> EncodingPool::Encoded {
      if (first + n <= first_failing) return encode(w, place, first, r, n, out);
      throw std::runtime_error("record " + std::to_string(std::max(first, first_failing)));
    };
    const EncodingPool::Outcome outcome = pool.run(1000, Source{all}, encode_or_throw, write);
    EXPECT_EQ(outcome.lines, first_failing / 10 * 10);  // the blocks before the failing one's
    EXPECT_EQ(text, encoded_in_turn(all.substr(0, outcome.lines * kLength)));
    ASSERT_EQ(outcome.stop, EncodingPool::Stop::Thrown);
    try {
      std::rethrow_exception(outcome.thrown);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "record " + std::to_string(first_failing));
    }
  }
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

// Several processors get workers, one for each but the calling thread's, up to eight; one
// processor copies on the calling thread alone.
// The workers leave a processor to the writer thread and need one of their own: none on
// one processor, one on two, and on more at least one and fewer than the processors, and
// never fewer than on a part of them.
TEST(EncodingPoolTest, WorkersForTheProcessorsThereAre) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  // The workers when the process may run on its first `n` processors only.
  const auto workers_on = [&](std::size_t n) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &some);
    EXPECT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const unsigned workers = EncodingPool::workers_for_copy();
    sched_setaffinity(0, sizeof all, &all);
    return workers;
  };
  EXPECT_EQ(workers_on(1), 0u);
  if (cpus.size() < 2) GTEST_SKIP() << "one processor here";
  EXPECT_EQ(workers_on(2), 1u);
  unsigned fewer = 1;
  for (std::size_t n = 3; n <= cpus.size(); ++n) {
    const unsigned workers = workers_on(n);
    EXPECT_GE(workers, fewer) << n << " processors";
    EXPECT_LT(workers, n) << n << " processors";
    fewer = workers;
  }
}

}  // namespace
}  // namespace quarnel
