// The memo values of the CSV writer, and the sinks that they are read into.
#include "export/csv_memo.h"

#include "export/csv_writer.h"

namespace quarnel {

bool CollectedMemo::text(const char* p, std::size_t n) {
  if (text_.size() + n > limit_) {
    too_long_ = true;
    return false;
  }
  text_.insert(text_.end(), p, p + n);
  return true;
}

bool QuotingScan::text(const char* p, std::size_t n) {
  if (n == 0) return true;
  if (!seen_) first_blank_ = classes_[static_cast<unsigned char>(p[0])] & kBlank;
  seen_ = true;
  last_blank_ = classes_[static_cast<unsigned char>(p[n - 1])] & kBlank;
  for (std::size_t i = 0; i < n && !special_; ++i) special_ = classes_[static_cast<unsigned char>(p[i])] & kNeedsQuotes;
  return true;
}

// A memo file that cannot be read is no damaged memo: the export fails.
bool CsvWriter::failed_reading(MemoFile::Outcome outcome) {
  if (outcome != MemoFile::Outcome::ReadError) return false;
  read_failure_ = memo_->read_system_error();
  return true;
}

bool CsvWriter::put_memo(const CsvColumn& column, const char* record) {
  memo_null_ = true;
  auto block = memo_block(record + column.offset, column.length);
  if (block && *block == 0) return false;
  if (!block || !memo_) {
    ++damaged_memos_;
    return false;
  }
  stage_.clear();
  CollectedMemo collected(stage_, kMemoStage);
  MemoFile::Outcome outcome = memo_->read(*block, collected);
  if (outcome == MemoFile::Outcome::Binary || failed_reading(outcome)) return false;
  if (outcome != MemoFile::Outcome::Text) {
    ++damaged_memos_;
    return false;
  }
  memo_null_ = false;
  if (!collected.too_long()) {
    std::size_t n = stage_.size();
    stage_.resize(n + kOvershoot, ' ');
    char* out = text_->room(bound(n));
    char* end = put_text(out, stage_.data(), n);
    text_->set_end(end);
    return end != out;
  }
  // A long text: a first reading learns whether it needs quotes, a second writes it. In
  // PostgreSQL's format it is escaped as it goes.
  bool quoted = true;
  if (!postgres()) {
    QuotingScan scan(class_);
    outcome = memo_->read(*block, scan);
    if (failed_reading(outcome)) return false;
    if (outcome != MemoFile::Outcome::Text) {
      memo_null_ = true;
      ++damaged_memos_;
      return false;
    }
    quoted = scan.needs_quotes() || (!page_.single_byte() && !page_.ascii_compatible());
  }
  const bool enclosed = quoted && !postgres();
  char* const value_start = text_->room(1);
  const std::uint64_t flushes_before = text_->flushes();
  if (enclosed) text_->put("\"");
  MemoPieces pieces([this, quoted](const char* p, std::size_t n) { put_memo_piece(p, n, quoted, true); });
  outcome = memo_->read(*block, pieces);
  if (failed_reading(outcome)) return false;
  const bool whole = outcome == MemoFile::Outcome::Text;
  if (!page_.single_byte()) put_memo_piece(nullptr, 0, quoted, false);  // a character cut at the end
  if (!whole) {
    // Taken back while it is all still in the buffer; otherwise the part written stays.
    if (text_->flushes() == flushes_before) {
      text_->set_end(value_start);
      memo_null_ = true;
      ++damaged_memos_;
      return false;
    }
    ++cut_memos_;
  }
  if (enclosed) text_->put("\"");
  return true;
}

void CsvWriter::put_binary_memo(const CsvColumn& column, const char* record) {
  auto block = memo_block(record + column.offset, column.length);
  if (block && *block == 0) {
    text_->put("\\N");
    return;
  }
  if (!block || !memo_) {
    ++damaged_memos_;
    text_->put("\\N");
    return;
  }
  char* const value_start = text_->room(3);
  const std::uint64_t flushes_before = text_->flushes();
  text_->set_end(bytea_text(value_start, nullptr, 0));
  MemoPieces pieces([this](const char* p, std::size_t n) { text_->set_end(bytea_text(text_->room(2 * n), p, n, false)); });
  const MemoFile::Outcome outcome = memo_->read(*block, pieces, true);
  if (failed_reading(outcome) || outcome == MemoFile::Outcome::Text) return;
  // Taken back while it is all still in the buffer; otherwise the part written stays.
  if (text_->flushes() == flushes_before) {
    text_->set_end(value_start);
    text_->put("\\N");
    ++damaged_memos_;
  } else {
    ++cut_memos_;
  }
}

void CsvWriter::put_memo_piece(const char* p, std::size_t n, bool quoted, bool more) {
  char* out = text_->room(bound(n));
  if (page_.single_byte()) {
    out = put_glyph_run(out, p, n, quoted);
  } else {
    std::size_t m = page_.convert(p, n, scratch_.data(), more);
    if (postgres()) {
      out = escaped_text(out, scratch_.data(), m);
    } else {
      for (std::size_t i = 0; i < m; ++i)
        if ((*out++ = scratch_[i]) == '"' && quoted) *out++ = '"';
    }
  }
  text_->set_end(out);
}

}  // namespace quarnel
