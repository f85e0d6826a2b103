// Turning a table's fixed-length records into text on worker threads. The workers read
// and encode the parts of a block of records while the calling thread writes out the text
// of the block before, so reading, encoding and writing overlap; the calling thread then
// takes the parts that are left, so no processor waits while there is work. The text
// comes out in record order: the same bytes as encoding each record in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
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
  // Reads `count` records, from record `first` (0 is the first) on, into `into`; false
  // when the table did not give them. Encode writes the lines of `count` records, from
  // record `first` on, at `out` with encoder number `encoder` (below encoders(); each is
  // used by one thread at a time) and returns their end and how many lines they are. Both
  // run on several threads at once, each for records of its own, so they may only read
  // what they share (and what is the encoder's own). Read must not throw; std::bad_alloc
  // thrown by Encode stops the run as OutOfMemory, anything else it throws as Thrown.
  //
  // Each part's text waits for its write at a place of its own (below places()): what
  // Encode keeps for its part under `place` is for Write to take, and no other part uses
  // that place until the part is written or the run is over.
  using Read = std::function<bool(std::uint64_t first, std::size_t count, char* into)>;
  struct Encoded {
    char* end;
    std::size_t lines;
  };
  using Encode = std::function<Encoded(unsigned encoder, std::size_t place, std::uint64_t first, const char* records,
                                       std::size_t count, char* out)>;
  // Takes the text of the next `lines` lines, in pieces to be written one after another,
  // a piece from each part, whose places are `place`, `place` + 1 ...; false stops the run
  // there. On the calling thread; it may throw, and the run then ends there.
  using Write = std::function<bool(std::span<const std::string_view> text, std::size_t lines, std::size_t place)>;

  struct Layout {
    std::size_t record_length;  // bytes of one record
    std::size_t slack;          // readable bytes Encode may need after a record, and may store after its text
    std::size_t max_text;       // the most text one record gives
    // A block holds as many records as fit in both: at most block_bytes of records, and
    // at most text_bytes of the most text they may give (at least one record).
    std::size_t block_bytes;
    std::size_t text_bytes;
    // A block is read and encoded in parts of at most this many bytes of records (at least
    // one record; 0: the whole block), taken by whichever thread is free.
    std::size_t part_bytes = 0;
  };
  static std::size_t block_records(const Layout& layout);

  // Starts `workers` threads (at least one), which take no signals. Throws
  // std::system_error when they cannot be started.
  EncodingPool(unsigned workers, const Layout& layout);
  // Waits for the workers to finish what they are doing.
  ~EncodingPool();
  EncodingPool(const EncodingPool&) = delete;
  EncodingPool& operator=(const EncodingPool&) = delete;

  // Why a run ended before its last record: a read that failed, an encoder that ran out
  // of memory or threw, or a write that said stop. The first of them in
  // record order ends the run, as it would on one thread; nothing is written after the
  // block where that happened.
  enum class Stop { None, ReadFailed, OutOfMemory, Thrown, WriteStopped };
  struct Outcome {
    std::uint64_t lines = 0;  // lines written
    Stop stop = Stop::None;
    std::exception_ptr thrown;  // for Thrown
  };
  // Reads, encodes and writes `records` records.
  Outcome run(std::uint64_t records, const Read& read, const Encode& encode, const Write& write);

  unsigned workers() const { return static_cast<unsigned>(workers_.size()); }
  std::size_t places() const { return 2 * slots_[0].texts.size(); }
  // One for each worker and one for the calling thread.
  unsigned encoders() const { return workers() + 1; }

  // Workers worth starting for a copy here: one fewer than the processors this process
  // may run on (the calling thread encodes too), at most eight; none when it has only one.
  static unsigned workers_for_copy();

 private:
  // A block of records, in parts that are read and encoded by whichever thread is free.
  struct Slot {
    std::size_t place = 0;  // its first part's
    std::uint64_t first = 0;
    std::size_t count = 0;
    std::size_t parts = 0;                       // parts of the block
    std::size_t claimed = 0;                     // parts a thread has taken
    std::size_t done = 0;                        // parts finished
    std::vector<std::unique_ptr<char[]>> texts;  // each part's
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> lines;
    std::vector<Stop> stops;
    std::vector<std::exception_ptr> thrown;
  };

  void stop();
  void work(unsigned worker);
  void encode_part(unsigned encoder, Slot& slot, std::size_t part);
  void start(Slot& slot);
  // Takes the parts of the block that no thread has taken yet, on the calling thread.
  void help(Slot& slot);
  // Until no thread is on the block's parts; with `cancel` those not taken stay undone.
  void wait(Slot& slot, bool cancel);

  Layout layout_;
  std::size_t capacity_ = 0;  // records in a block
  std::size_t part_records_ = 0;
  Slot slots_[2];
  std::vector<std::vector<char>> records_;  // each encoder's part of records
  std::vector<std::string_view> pieces_;    // a block's text, a piece from each part
  const Read* read_ = nullptr;
  const Encode* encode_ = nullptr;

  std::mutex mutex_;
  std::condition_variable started_, finished_;
  Slot* job_ = nullptr;  // the block whose parts are handed out
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quarnel
