#include "export/encoding_pool.h"

#include <sched.h>

#include <algorithm>

#include "platform/worker_thread.h"

namespace quarnel {

namespace {

constexpr unsigned kMostWorkers = 8;

}  // namespace

std::size_t EncodingPool::block_records(const Layout& layout) {
  return std::max<std::size_t>(1, std::min(layout.block_bytes / layout.record_length, layout.text_bytes / layout.max_text));
}

EncodingPool::EncodingPool(unsigned workers, const Layout& layout) : layout_(layout), capacity_(block_records(layout)) {
  workers = std::max(1u, workers);
  // The most records one worker's share of a block holds.
  const std::size_t share = (capacity_ + workers - 1) / workers;
  for (Slot& slot : slots_) {
    // Each share with slack of its own, so that no worker reads bytes another one writes.
    slot.records.assign(workers, std::vector<char>(share * layout_.record_length + layout_.slack, ' '));
    // Left unset: only the pages a text reaches are ever touched.
    for (unsigned w = 0; w < workers; ++w)
      slot.texts.push_back(std::make_unique_for_overwrite<char[]>(share * layout_.max_text + layout_.slack));
    slot.sizes.assign(workers, 0);
    slot.lines.assign(workers, 0);
    slot.stops.assign(workers, Stop::None);
  }
  pieces_.resize(workers);
  workers_.reserve(workers);
  try {
    for (unsigned w = 0; w < workers; ++w) workers_.push_back(start_worker_thread([this, w] { work(w); }));
  } catch (...) {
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
      seen = generation_;
      slot = job_;
    }
    const std::size_t workers = slot->texts.size();
    const std::size_t from = slot->count * worker / workers, to = slot->count * (worker + 1) / workers;
    char* records = slot->records[worker].data();
    char* text = slot->texts[worker].get();
    slot->sizes[worker] = slot->lines[worker] = 0;
    slot->stops[worker] = Stop::None;
    if (to > from && !(*read_)(slot->first + from, to - from, records)) {
      slot->stops[worker] = Stop::ReadFailed;
    } else {
      try {
        const Encoded encoded = (*encode_)(worker, slot->first + from, records, to - from, text);
        slot->sizes[worker] = static_cast<std::size_t>(encoded.end - text);
        slot->lines[worker] = encoded.lines;
      } catch (...) {  // a conversion out of memory
        slot->stops[worker] = Stop::OutOfMemory;
      }
    }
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

EncodingPool::Outcome EncodingPool::run(std::uint64_t records, const Read& read, const Encode& encode, const Write& write) {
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
      // The next block is read and encoded while this one is written.
      wait();
      for (Stop stop : current->stops)
        if (stop != Stop::None) {
          outcome.stop = stop;
          return outcome;
        }
      const bool more = next < records;
      if (more) start_next(*following);
      std::size_t lines = 0;
      for (std::size_t w = 0; w < pieces_.size(); ++w) {
        pieces_[w] = {current->texts[w].get(), current->sizes[w]};
        lines += current->lines[w];
      }
      if (!write(pieces_, lines)) {
        wait();
        outcome.stop = Stop::WriteStopped;
        return outcome;
      }
      outcome.lines += lines;
      if (!more) return outcome;
      std::swap(current, following);
    }
  } catch (...) {
    wait();  // the workers may still be using `read` and `encode`
    throw;
  }
}

}  // namespace quarnel
