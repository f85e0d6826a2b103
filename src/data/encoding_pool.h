// Turning a stream of fixed-length records into text on worker threads. The calling
// thread reads the next block of records and writes out the text of the last while the
// workers encode the block between, so reading, encoding and writing overlap. The text
// comes out in record order: the same bytes as encoding each record in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace quarnel {

class EncodingPool {
 public:
  // Fills `into` with the next records, at most `capacity` of them; returns how many, 0
  // at the end. On the calling thread.
  using Read = std::function<std::size_t(char* into, std::size_t capacity)>;
  // Writes the text of `count` records at `out` and returns its end. On the workers, each
  // for records of its own, so it may only read what it shares.
  using Encode = std::function<char*(const char* records, std::size_t count, char* out)>;
  // Takes the text of the next `records` records, in pieces to be written one after
  // another. On the calling thread; it may throw, and the copy then ends there.
  using Write = std::function<void(std::span<const std::string_view> text, std::size_t records)>;

  struct Layout {
    std::size_t record_length;  // bytes of one record
    std::size_t slack;          // readable bytes Encode may need after a record, and may store after its text
    std::size_t max_text;       // the most text one record gives
    // A block holds as many records as fit in both: at most block_bytes of records, and
    // at most text_bytes of the most text they may give (at least one record).
    std::size_t block_bytes;
    std::size_t text_bytes;
  };
  static std::size_t block_records(const Layout& layout);

  // Starts `workers` threads (at least one), which take no signals. Throws
  // std::system_error when they cannot be started.
  EncodingPool(unsigned workers, const Layout& layout);
  // Waits for the workers to finish what they are doing.
  ~EncodingPool();
  EncodingPool(const EncodingPool&) = delete;
  EncodingPool& operator=(const EncodingPool&) = delete;

  // Reads, encodes and writes until Read gives no more records; returns how many records
  // were written.
  std::size_t run(const Read& read, const Encode& encode, const Write& write);

  // Workers worth starting for a copy here: the processors this process may run on, at
  // most four; none when it has only one.
  static unsigned workers_for_copy();

 private:
  // A block of records and the text of each worker's share of it.
  struct Slot {
    std::vector<char> records;
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<std::size_t> sizes;
    std::size_t count = 0;
  };

  void stop();
  void work(unsigned worker);
  void start(Slot& slot);
  void wait();

  Layout layout_;
  std::size_t capacity_ = 0;  // records in a block
  Slot slots_[2];
  std::vector<std::string_view> pieces_;  // a block's text, a piece from each worker
  const Encode* encode_ = nullptr;

  std::mutex mutex_;
  std::condition_variable started_, finished_;
  Slot* job_ = nullptr;          // the block being encoded
  unsigned long generation_ = 0;  // counts the blocks handed out
  unsigned busy_ = 0;             // workers still on the block
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quarnel
