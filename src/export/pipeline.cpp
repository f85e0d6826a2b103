#include "export/pipeline.h"

#include <atomic>
#include <exception>
#include <new>
#include <vector>

#include "export/encoding_pool.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

// Records are read a block of this many bytes at a time.
constexpr std::size_t kRecordBlock = 1 << 20;
// The most text a block on the workers may take, however long the lines of short records
// may be. Only the pages that the text reaches are ever touched, so the budget is set by
// the bound of a line, which for the CSV lies far above its usual length: a budget that
// small would cut the CSV's blocks to a fifth of the delimited format's.
constexpr std::size_t kBlockTextBudget = 32 * kRecordBlock;
// On the workers a block is read and encoded in parts of this many bytes of records:
// small enough to be still in the processor's cache when they are encoded, and many to a
// block, so that the threads share a block evenly.
constexpr std::size_t kRecordPart = 64 << 10;

void check_termination() {
  if (Runtime::termination_requested()) runtime().check_termination();
}

// The output of the export that is running, for the quit operation: a system that ends
// meanwhile removes the unfinished file and keeps the earlier one.
class QuitHook {
 public:
  explicit QuitHook(OutputSink& sink) {
    runtime().on_quit("export", [&sink] { sink.abandon(); });
  }
  ~QuitHook() { runtime().on_quit("export", nullptr); }
  QuitHook(const QuitHook&) = delete;
  QuitHook& operator=(const QuitHook&) = delete;
};

// What an encoder threw, as the failure of the export: only the system's end passes on.
ExportFailure thrown_failure(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const SystemExit&) {
    throw;
  } catch (const std::bad_alloc&) {
    return ExportFailure{ExportFailure::Kind::OutOfMemory};
  } catch (const std::exception& e) {
    return ExportFailure{ExportFailure::Kind::Other, 0, 0, false, e.what()};
  } catch (...) {
    return ExportFailure{ExportFailure::Kind::Other, 0, 0, false, "the encoder failed"};
  }
}

// Every record on this thread, a block read at a time, with termination looked at for each.
ExportResult walk_here(const Table& table, RecordEncoder& encoder, TextBuffer& text) {
  ExportResult result;
  const RecordReader& reader = table.record_reader();
  const std::size_t length = table.record_length();
  const std::uint64_t records = table.records_held();
  const std::size_t per_block = std::max<std::size_t>(1, kRecordBlock / length);
  std::vector<char> block(std::min<std::uint64_t>(per_block, records) * length + kRecordSlack, ' ');
  for (std::uint64_t first = 0; first < records && !text.failed();) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(per_block, records - first));
    check_termination();
    if (int err = 0; !reader.read(first + 1, count, block.data(), &err)) {
      result.failure = ExportFailure{ExportFailure::Kind::Read, kDosReadFault, err};
      return result;
    }
    encoder.number_from(first + 1);
    for (std::size_t i = 0; i < count && !text.failed(); ++i) {
      result.lines += encoder.put(block.data() + i * length, text);
      if (std::optional<ExportFailure> failure = encoder.failure()) {
        result.failure = std::move(failure);
        return result;
      }
      check_termination();
    }
    first += count;
  }
  return result;
}

// What the encoding of a part left for the writer's thread: the records whose lines are
// put() there in their turn, each with the place where it cuts the part's text and the
// counts of the lines before it, and the counts of the lines after the last of them.
struct PartNotes {
  struct Deferred {
    std::size_t text_at;
    std::uint64_t record;  // 0 is the first
    std::unique_ptr<LineCounts> counts;
  };
  std::vector<Deferred> deferred;
  std::vector<char> records;  // the deferred records' bytes, with slack after the last
  std::unique_ptr<LineCounts> counts;
};

// The same on the workers; null when there are none to be had, or the table is too small
// to be worth them.
std::optional<ExportResult> walk_on_workers(const Table& table, RecordEncoder& encoder, TextBuffer& text,
                                            OutputSink& sink) {
  const unsigned workers = EncodingPool::workers_for_copy();
  const std::size_t max_text = encoder.max_line();
  if (workers == 0 || max_text == 0) return std::nullopt;
  const EncodingPool::Layout layout{.record_length = table.record_length(),
                                    .slack = kRecordSlack,
                                    .max_text = max_text,
                                    .block_bytes = kRecordBlock,
                                    .text_bytes = kBlockTextBudget,
                                    .part_bytes = kRecordPart};
  if (table.records_held() <= EncodingPool::block_records(layout)) return std::nullopt;
  std::vector<std::unique_ptr<RecordEncoder>> copies;
  std::unique_ptr<EncodingPool> pool;
  std::vector<PartNotes> parts;
  try {
    pool = std::make_unique<EncodingPool>(workers, layout);
    for (unsigned e = 0; e < pool->encoders(); ++e) {
      copies.push_back(encoder.clone());
      if (!copies.back()) return std::nullopt;
    }
    parts.resize(pool->places());
  } catch (const std::exception&) {
    return std::nullopt;  // no threads or no memory for them: the export runs on this thread alone
  }
  if (!text.flush()) return ExportResult{};  // the header
  const std::size_t stride = table.record_length();
  std::atomic<int> read_error{0};  // of a worker's read that failed
  ExportResult result;
  // The text of parts whose lines were all made on the workers goes out as it is; that of a
  // part with deferred records goes through `text`, with their lines put() in between.
  const auto write_direct = [&text, &sink](std::span<const std::string_view> pieces) {
    return pieces.empty() || (text.flush() && sink.write(pieces));
  };
  const auto write_with_deferred = [&](std::string_view piece, PartNotes& notes) {
    std::size_t at = 0;
    for (std::size_t d = 0; d < notes.deferred.size(); ++d) {
      PartNotes::Deferred& deferred = notes.deferred[d];
      text.put(piece.substr(at, deferred.text_at - at));
      at = deferred.text_at;
      if (deferred.counts) encoder.add_counts(*deferred.counts);
      encoder.number_from(deferred.record + 1);
      result.lines += encoder.put(notes.records.data() + d * stride, text);
      if ((result.failure = encoder.failure()) || text.failed()) return false;
      check_termination();
    }
    text.put(piece.substr(at));
    return true;
  };
  const EncodingPool::Outcome outcome = pool->run(
      table.records_held(),
      // A copy of the table's reader: a system that ends from the writer's side closes the
      // table while the workers may still be reading the next block.
      [reader = table.record_reader(), &read_error](std::uint64_t first, std::size_t count, char* into) {
        int err = 0;
        if (reader.read(first + 1, count, into, &err)) return true;
        read_error.store(err, std::memory_order_relaxed);
        return false;
      },
      [&copies, &parts, stride, max_text](unsigned e, std::size_t place, std::uint64_t first, const char* records,
                                          std::size_t count, char* out) {
        RecordEncoder& copy = *copies[e];
        PartNotes& notes = parts[place];
        notes.deferred.clear();
        notes.records.clear();
        copy.number_from(first + 1);
        char* const start = out;
        char* const limit = out + count * max_text;  // the least room a part's text has
        std::size_t lines = 0;
        for (std::size_t i = 0; i < count; ++i) {
          const char* record = records + i * stride;
          // A line may take the room that leaves each record after it the most one can need.
          const std::size_t room = static_cast<std::size_t>(limit - out) - (count - i - 1) * max_text;
          char* end = copy.line_within(record, out, room);
          if (!end) {
            notes.deferred.push_back({static_cast<std::size_t>(out - start), first + i, copy.take_counts()});
            notes.records.insert(notes.records.end(), record, record + stride);
            continue;
          }
          lines += end != out;
          out = end;
        }
        if (!notes.deferred.empty()) notes.records.resize(notes.records.size() + kRecordSlack, ' ');
        notes.counts = copy.take_counts();
        return EncodingPool::Encoded{out, lines};
      },
      [&](std::span<const std::string_view> pieces, std::size_t, std::size_t place) {
        check_termination();
        std::size_t from = 0;  // the first piece not written yet
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          PartNotes& notes = parts[place + i];
          if (!notes.deferred.empty()) {
            if (!write_direct(pieces.subspan(from, i - from)) || !write_with_deferred(pieces[i], notes)) return false;
            from = i + 1;
          }
          if (notes.counts) encoder.add_counts(*notes.counts);
        }
        return write_direct(pieces.subspan(from));
      });
  result.lines += outcome.lines;
  if (result.failure) return result;
  if (outcome.stop == EncodingPool::Stop::ReadFailed)
    result.failure =
        ExportFailure{ExportFailure::Kind::Read, kDosReadFault, read_error.load(std::memory_order_relaxed)};
  if (outcome.stop == EncodingPool::Stop::OutOfMemory) result.failure = ExportFailure{ExportFailure::Kind::OutOfMemory};
  if (outcome.stop == EncodingPool::Stop::Thrown) result.failure = thrown_failure(outcome.thrown);
  return result;
}

}  // namespace

std::string failure_words(const ExportFailure& failure) {
  using FailureKind = ExportFailure::Kind;
  switch (failure.kind) {
    case FailureKind::Read: return error_message(kReadError);
    case FailureKind::OutOfMemory: return error_message(kOutOfMemory);
    case FailureKind::TypeMismatch: return error_message(kTypeMismatch);
    case FailureKind::NumericOverflow: return error_message(kFieldNumericOverflow);
    case FailureKind::Create:
    case FailureKind::Write:
    case FailureKind::Commit: return dos_error_words(failure.dos_code);
    case FailureKind::CodePage:
    case FailureKind::MemoFile:
    case FailureKind::Other: return failure.words;
  }
  return "";
}

std::string failure_reason(const ExportFailure& failure) {
  using FailureKind = ExportFailure::Kind;
  switch (failure.kind) {
    case FailureKind::Read:
      if (failure.system_error) return system_error_words(failure.system_error);
      return failure.memo ? "the memo file was cut short while it was read"
                          : "the table was cut short while it was read";
    case FailureKind::Create:
    case FailureKind::Write:
    case FailureKind::Commit: return system_error_words(failure.system_error, failure.dos_code);
    case FailureKind::CodePage:
    case FailureKind::MemoFile:
      // No words of its own: the code page could not be had for want of what the system gives.
      if (failure.words.empty() && failure.system_error) return system_error_words(failure.system_error);
      return failure_words(failure);
    case FailureKind::OutOfMemory:
    case FailureKind::TypeMismatch:
    case FailureKind::NumericOverflow:
    case FailureKind::Other: return failure_words(failure);
  }
  return "";
}

ExportResult run_export(const Table& table, RecordEncoder& encoder, OutputSink& sink, bool commit) {
  const QuitHook hook(sink);
  check_termination();  // a request that came between two exports, even of empty tables
  ExportResult result;
  try {
    TextBuffer text([&sink](const char* p, std::size_t n) { return sink.write(std::string_view(p, n)); });
    encoder.put_header(text);
    std::optional<ExportResult> walked = walk_on_workers(table, encoder, text, sink);
    result = walked ? *walked : walk_here(table, encoder, text);
    if (!result.failure) {
      text.put(encoder.trailer(result.lines));
      text.flush();
    }
  } catch (const SystemExit&) {
    throw;
  } catch (...) {
    result.failure = thrown_failure(std::current_exception());
  }
  if (!result.failure && sink.failed())
    result.failure = ExportFailure{ExportFailure::Kind::Write, sink.error(), sink.system_error()};
  if (!result.failure && commit && !sink.commit())
    result.failure = ExportFailure{ExportFailure::Kind::Commit, sink.error(), sink.system_error()};
  if (result.failure) sink.abandon();
  return result;
}

}  // namespace quarnel
