/*
 * Turns numbered records into text on several threads and hands the text to a writer in record
 * order. The run method cuts the records into blocks and each block into parts, alternating
 * between two slots so that one block can be encoded while the other is written. Workers and the
 * calling thread claim parts under the mutex, then read and encode them without holding it, since
 * each part has its own text buffer. A slot may be started again once wait has seen its parts
 * finished.
 */
#include "export/encoding_pool.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <utility>

#include "platform/worker_thread.h"

namespace quarnel {

namespace {

constexpr unsigned kMostWorkers = 8;

}  // namespace

// The tighter of the two byte budgets decides: if the block bytes hold 10 records and the text
// bytes 3 longest texts, a block has 3 records.
std::size_t EncodingPool::block_records(const Layout& layout) {
  return std::max<std::size_t>(
      1, std::min(layout.block_bytes / layout.record_length, layout.text_bytes / layout.max_text));
}

EncodingPool::EncodingPool(unsigned workers, const Layout& layout)
    : layout_(layout),
      capacity_(block_records(layout)),
      part_records_(std::clamp<std::size_t>(layout.part_bytes ? layout.part_bytes / layout.record_length : capacity_, 1,
                                            capacity_)) {
  workers = std::max(1u, workers);
  // Rounded up, as the last part may be short: 10 records in parts of 4 make 3 parts.
  const std::size_t parts = (capacity_ + part_records_ - 1) / part_records_;
  for (Slot& slot : slots_) {
    // Numbers the text buffers across both slots: with 3 parts each, place + part runs from 0 to 2
    // in the first and from 3 to 5 in the second.
    slot.place = &slot == slots_ ? 0 : parts;
    // Left unset: only the pages a text reaches are ever touched.
    for (std::size_t p = 0; p < parts; ++p)
      slot.texts.push_back(std::make_unique_for_overwrite<char[]>(part_records_ * layout_.max_text + layout_.slack));
    slot.sizes.assign(parts, 0);
    slot.lines.assign(parts, 0);
    slot.stops.assign(parts, Stop::None);
    slot.thrown.assign(parts, nullptr);
  }
  // Each encoder's records with slack of their own, so that no thread reads bytes another
  // one writes.
  records_.assign(workers + 1, std::vector<char>(part_records_ * layout_.record_length + layout_.slack, ' '));
  pieces_.resize(parts);
  // With the room reserved, push_back cannot fail to reallocate while it holds a running thread,
  // whose destruction unjoined would end the program.
  workers_.reserve(workers);
  try {
    for (unsigned w = 0; w < workers; ++w) workers_.push_back(start_worker_thread([this, w] { work(w); }));
  } catch (...) {
    // The destructor does not run when the constructor throws, so the threads already started are
    // joined here.
    stop();
    throw;
  }
}

EncodingPool::~EncodingPool() { stop(); }

void EncodingPool::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that a worker cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

// Leaves one processor to the calling thread, which encodes too: 4 usable give 3 workers, 16 give
// 8, and a single one or a failed query gives 0.
unsigned EncodingPool::workers_for_copy() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 0;
  const auto processors = static_cast<unsigned>(CPU_COUNT(&usable));
  return processors <= 1 ? 0 : std::min(processors - 1, kMostWorkers);
}

void EncodingPool::encode_part(unsigned encoder, Slot& slot, std::size_t part) {
  const std::size_t from = part * part_records_, count = std::min(part_records_, slot.count - from);
  char* records = records_[encoder].data();
  char* text = slot.texts[part].get();
  slot.sizes[part] = slot.lines[part] = 0;
  slot.stops[part] = Stop::None;
  slot.thrown[part] = nullptr;
  if (!(*read_)(slot.first + from, count, records)) {
    slot.stops[part] = Stop::ReadFailed;
    return;
  }
  try {
    const Encoded encoded = (*encode_)(encoder, slot.place + part, slot.first + from, records, count, text);
    slot.sizes[part] = static_cast<std::size_t>(encoded.end - text);
    slot.lines[part] = encoded.lines;
  } catch (const std::bad_alloc&) {  // a conversion out of memory
    slot.stops[part] = Stop::OutOfMemory;
  } catch (...) {  // handed to the calling thread, which reports it in its own words
    slot.stops[part] = Stop::Thrown;
    slot.thrown[part] = std::current_exception();
  }
}

void EncodingPool::work(unsigned worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    started_.wait(lock, [&] { return stopping_ || (job_ && job_->claimed < job_->parts); });
    if (stopping_) return;
    Slot& slot = *job_;
    // The reference keeps naming this part's block, as start may point job_ at the other slot
    // during the encoding.
    const std::size_t part = slot.claimed++;
    lock.unlock();
    encode_part(worker, slot, part);
    lock.lock();
    if (++slot.done == slot.claimed) finished_.notify_one();
  }
}

void EncodingPool::start(Slot& slot) {
  {
    std::lock_guard lock(mutex_);
    slot.parts = (slot.count + part_records_ - 1) / part_records_;
    slot.claimed = slot.done = 0;
    job_ = &slot;
  }
  started_.notify_all();
}

void EncodingPool::help(Slot& slot) {
  std::unique_lock lock(mutex_);
  while (slot.claimed < slot.parts) {
    const std::size_t part = slot.claimed++;
    lock.unlock();
    // The calling thread takes the encoder index after the workers' own, so it shares no record
    // buffer with them.
    encode_part(workers(), slot, part);
    lock.lock();
    ++slot.done;
  }
}

void EncodingPool::wait(Slot& slot, bool cancel) {
  std::unique_lock lock(mutex_);
  // Lowering parts to what is claimed leaves nothing more to take; parts already under way still
  // finish.
  if (cancel) slot.parts = slot.claimed;
  finished_.wait(lock, [&] { return slot.done == slot.claimed && slot.claimed == slot.parts; });
}

EncodingPool::Outcome EncodingPool::run(std::uint64_t records, const Read& read, const Encode& encode,
                                        const Write& write) {
  Outcome outcome;
  if (records == 0) return outcome;
  read_ = &read;
  encode_ = &encode;
  std::uint64_t next = 0;  // the first record of the next block
  const auto start_next = [&](Slot& slot) {
    slot.first = next;
    slot.count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, records - next));
    next += slot.count;
    start(slot);
  };
  Slot* current = &slots_[0];
  Slot* following = &slots_[1];
  start_next(*current);
  try {
    for (;;) {
      help(*current);
      // The next block is handed out as soon as this one's parts are all taken, so that no
      // worker waits for it; it is read and encoded while this one is written.
      const bool more = next < records;
      if (more) start_next(*following);
      wait(*current, false);
      std::size_t lines = 0;
      bool stopped = false;
      // Going in record order reports the earliest stopped part, even if a later one stopped
      // sooner. Nothing of such a block is written.
      for (std::size_t p = 0; p < current->parts && !stopped; ++p) {
        pieces_[p] = {current->texts[p].get(), current->sizes[p]};
        lines += current->lines[p];
        outcome.stop = current->stops[p];
        outcome.thrown = std::exchange(current->thrown[p], nullptr);
        stopped = outcome.stop != Stop::None;
      }
      if (!stopped && !write(std::span(pieces_).first(current->parts), lines, current->place)) {
        outcome.stop = Stop::WriteStopped;
        stopped = true;
      }
      if (stopped) {
        // job_ is the block started last, perhaps the following one, whose claimed parts still use
        // the caller's read and encode.
        wait(*job_, true);
        return outcome;
      }
      outcome.lines += lines;
      if (!more) return outcome;
      std::swap(current, following);
    }
  } catch (...) {
    wait(*job_, true);  // the workers may still be using `read` and `encode`
    throw;
  }
}

}  // namespace quarnel
