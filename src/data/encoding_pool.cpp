/*
 * Passes blocks between the calling thread and a fixed set of workers, using two slots that swap
 * roles. start hands out a slot under the mutex and raises generation_, work encodes one share of
 * it, and wait returns once busy_ falls to zero. Slot contents and encode_ are used without the
 * lock, so the calling thread must leave a handed-out slot alone until wait returns. The slots and
 * job state serve one run at a time.
 */
#include "data/encoding_pool.h"

#include <sched.h>

#include <algorithm>

#include "platform/worker_thread.h"

namespace quarnel {

namespace {

constexpr unsigned kMostWorkers = 4;

}  // namespace

std::size_t EncodingPool::block_records(const Layout& layout) {
  // Both divisors must be nonzero. With room for 3 records by block_bytes and 2 by text_bytes, a
  // block holds 2.
  return std::max<std::size_t>(1, std::min(layout.block_bytes / layout.record_length, layout.text_bytes / layout.max_text));
}

EncodingPool::EncodingPool(unsigned workers, const Layout& layout) : layout_(layout), capacity_(block_records(layout)) {
  workers = std::max(1u, workers);
  // The most records one worker's share of a block holds.
  const std::size_t share = (capacity_ + workers - 1) / workers;
  for (Slot& slot : slots_) {
    slot.records.assign(capacity_ * layout_.record_length + layout_.slack, ' ');
    // Left unset: only the pages a text reaches are ever touched.
    for (unsigned w = 0; w < workers; ++w)
      slot.texts.push_back(std::make_unique_for_overwrite<char[]>(share * layout_.max_text + layout_.slack));
    slot.sizes.assign(workers, 0);
  }
  pieces_.resize(workers);
  workers_.reserve(workers);
  try {
    for (unsigned w = 0; w < workers; ++w) workers_.push_back(start_worker_thread([this, w] { work(w); }));
  } catch (...) {
    // The destructor does not run for a half-built object, and destroying a joinable thread would
    // end the process.
    stop();
    throw;
  }
}

EncodingPool::~EncodingPool() { stop(); }

void EncodingPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

unsigned EncodingPool::workers_for_copy() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 0;
  const auto processors = static_cast<unsigned>(CPU_COUNT(&usable));
  return processors <= 1 ? 0 : std::min(processors, kMostWorkers);
}

void EncodingPool::work(unsigned worker) {
  unsigned long seen = 0;
  for (;;) {
    Slot* slot;
    {
      std::unique_lock lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      // Remembering the number keeps a worker from taking the same block twice; one that begins
      // late still finds the first block, as its own count starts at 0.
      seen = generation_;
      slot = job_;
    }
    const std::size_t workers = slot->texts.size();
    // Shares meet without gap or overlap: 10 records on 4 workers split at 0, 2, 5, 7 and 10, so
    // none exceeds the rounded-up share its buffer was sized for.
    const std::size_t from = slot->count * worker / workers, to = slot->count * (worker + 1) / workers;
    char* text = slot->texts[worker].get();
    const char* end = (*encode_)(slot->records.data() + from * layout_.record_length, to - from, text);
    slot->sizes[worker] = static_cast<std::size_t>(end - text);
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) finished_.notify_one();
  }
}

void EncodingPool::start(Slot& slot) {
  {
    std::lock_guard lock(mutex_);
    job_ = &slot;
    busy_ = static_cast<unsigned>(workers_.size());
    ++generation_;
  }
  started_.notify_all();
}

void EncodingPool::wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return busy_ == 0; });
}

std::size_t EncodingPool::run(const Read& read, const Encode& encode, const Write& write) {
  Slot* current = &slots_[0];
  Slot* next = &slots_[1];
  current->count = read(current->records.data(), capacity_);
  if (current->count == 0) return 0;
  encode_ = &encode;
  start(*current);
  std::size_t written = 0;
  try {
    for (;;) {
      // The next block is read while this one is encoded, and encoded while this one is written.
      next->count = read(next->records.data(), capacity_);
      wait();
      // Started before the write so that the two overlap; the workers now use only next, and the
      // text in current stays put.
      if (next->count > 0) start(*next);
      for (std::size_t w = 0; w < pieces_.size(); ++w) pieces_[w] = {current->texts[w].get(), current->sizes[w]};
      write(pieces_, current->count);
      written += current->count;
      if (next->count == 0) return written;
      std::swap(current, next);
    }
  } catch (...) {
    wait();  // the workers may still be using `encode`
    throw;
  }
}

}  // namespace quarnel
