// The memo values of the CSV writer, and the sinks that they are read into.
#include "export/csv_memo.h"

#include <cstring>

#include "export/csv_writer.h"
#include "export/field_scan.h"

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
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = classes_[static_cast<unsigned char>(p[i])];
    if (c & kNul) continue;
    if (!seen_) first_blank_ = c & kBlank;
    seen_ = true;
    last_blank_ = c & kBlank;
    special_ = special_ || (c & kNeedsQuotes);
    high_ = high_ || (c & kHigh);
  }
  return true;
}

// A memo file that cannot be read is no damaged memo: the export fails.
bool CsvWriter::failed_reading(MemoFile::Outcome outcome) {
  if (outcome != MemoFile::Outcome::ReadError) return false;
  read_failure_ = memo_->read_system_error();
  return true;
}

CsvWriter::MemoValue CsvWriter::collect_memo(const CsvColumn& column, const char* record) {
  const bool bytes = column.value == CsvValue::BinaryMemo;
  const auto block = memo_block(record + column.offset, column.length);
  if (block && *block == 0) return {.bytes = bytes};
  if (!block || !memo_) return {.state = MemoValue::Damaged, .bytes = bytes};
  const std::size_t at = stage_.size();
  CollectedMemo collected(stage_, kMemoStage);
  const MemoFile::Outcome outcome = memo_->read(*block, collected, bytes);
  if (outcome == MemoFile::Outcome::Text && !collected.too_long()) {
    // Text without the NUL bytes that pad it; the bytes of a binary kind as stored.
    const std::size_t size =
        bytes ? stage_.size() - at : field_scan::nul_trimmed_length(stage_.data() + at, stage_.size() - at);
    stage_.resize(at + size + kOvershoot, ' ');
    return {.state = MemoValue::Text, .bytes = bytes, .at = at, .size = size};
  }
  stage_.resize(at);
  switch (outcome) {
    case MemoFile::Outcome::Binary: return {.bytes = bytes};
    case MemoFile::Outcome::Damaged: return {.state = MemoValue::Damaged, .bytes = bytes};
    case MemoFile::Outcome::ReadError:
      return {.state = MemoValue::ReadError, .bytes = bytes, .error = memo_->read_system_error()};
    case MemoFile::Outcome::Text: break;
  }
  return {.state = MemoValue::Long, .bytes = bytes, .block = *block};
}

// Room for a value read whole: its text or bytes, or \N for none, and the separator before it.
std::size_t CsvWriter::memo_room(const MemoValue& value) const {
  if (value.state != MemoValue::Text) return 3;
  return (value.bytes ? 2 * value.size + 3 : bound(value.size)) + 1;
}

bool CsvWriter::stage_memos(const char* record, std::size_t room) {
  stage_.clear();
  std::size_t need = line_bound_;
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    const CsvColumn& c = layout_.columns[i];
    if (!reads_memo(c) || flag_bit(record + layout_.null_flags_offset, c.null_bit)) continue;
    staged_[i] = collect_memo(c, record);
    const MemoValue::State state = staged_[i].state;
    if (state == MemoValue::Long || state == MemoValue::ReadError) return false;
    need += memo_room(staged_[i]);
  }
  return need <= room;
}

char* CsvWriter::put_memo_value(const MemoValue& value, char* out, bool& written) {
  if (value.state == MemoValue::Damaged) ++damaged_memos_;
  if (value.state != MemoValue::Text) return postgres() ? put_null(out) : out;
  const char* p = stage_.data() + value.at;
  char* end = value.bytes ? bytea_text(out, p, value.size) : put_text(out, p, value.size);
  written = written || end != out;
  return end;
}

bool CsvWriter::damaged_memo() {
  ++damaged_memos_;
  if (postgres()) text_->put("\\N");
  return false;
}

bool CsvWriter::put_memo(const CsvColumn& column, const char* record) {
  stage_.clear();
  const MemoValue value = collect_memo(column, record);
  if (value.state == MemoValue::ReadError) {
    read_failure_ = value.error;
    return false;
  }
  if (value.state != MemoValue::Long) {
    bool written = false;
    text_->set_end(put_memo_value(value, text_->room(memo_room(value)), written));
    return written;
  }
  const std::uint32_t block = value.block;
  if (value.bytes) return put_long_bytes(block);
  // A long text: a first reading learns whether it needs quotes, a second writes it. In
  // PostgreSQL's format every value is escaped, and none enclosed.
  QuotingScan scan(class_);
  MemoFile::Outcome outcome = memo_->read(block, scan);
  if (failed_reading(outcome)) return false;
  if (outcome != MemoFile::Outcome::Text) return damaged_memo();
  high_text_ = high_text_ || scan.high();
  if (scan.empty()) return false;
  const bool quoted = scan.needs_quotes() || (!page_.single_byte() && !page_.ascii_compatible()) || postgres();
  const bool enclosed = quoted && !postgres();
  char* const value_start = text_->room(1);
  const std::uint64_t flushes_before = text_->flushes();
  if (enclosed) text_->put("\"");
  trailing_nul_ = 0;
  MemoPieces pieces([this, quoted](const char* p, std::size_t n) { put_memo_piece(p, n, quoted, true); });
  outcome = memo_->read(block, pieces);
  if (failed_reading(outcome)) return false;
  const bool whole = outcome == MemoFile::Outcome::Text;
  put_memo_piece(nullptr, 0, quoted, false);  // a character cut at the end, the padding
  if (!whole) {
    // Taken back while it is all still in the buffer; otherwise the part written stays.
    if (text_->flushes() == flushes_before) {
      text_->set_end(value_start);
      dropped_nul_ = 0;
      return damaged_memo();
    }
    ++cut_memos_;
  }
  if (enclosed) text_->put("\"");
  return true;
}

bool CsvWriter::put_long_bytes(std::uint32_t block) {
  char* const value_start = text_->room(3);
  const std::uint64_t flushes_before = text_->flushes();
  text_->set_end(bytea_text(value_start, nullptr, 0));
  MemoPieces pieces(
      [this](const char* p, std::size_t n) { text_->set_end(bytea_text(text_->room(2 * n), p, n, false)); });
  const MemoFile::Outcome outcome = memo_->read(block, pieces, true);
  if (failed_reading(outcome)) return false;
  if (outcome == MemoFile::Outcome::Text) return true;
  // Taken back while it is all still in the buffer; otherwise the part written stays.
  if (text_->flushes() == flushes_before) {
    text_->set_end(value_start);
    return damaged_memo();
  }
  ++cut_memos_;
  return true;
}

// NUL bytes are left out: those that more text follows are counted, those at the end of
// the text are its padding.
void CsvWriter::put_memo_piece(const char* p, std::size_t n, bool quoted, bool more) {
  while (n > 0) {
    const auto* nul = static_cast<const char*>(std::memchr(p, '\0', n));
    const std::size_t run = nul ? static_cast<std::size_t>(nul - p) : n;
    if (run > 0) {
      dropped_nul_ += trailing_nul_;
      trailing_nul_ = 0;
      put_memo_run(p, run, quoted, true);
    }
    std::size_t zeros = 0;
    while (run + zeros < n && p[run + zeros] == '\0') ++zeros;
    trailing_nul_ += zeros;
    p += run + zeros;
    n -= run + zeros;
  }
  if (more) return;
  trailing_nul_ = 0;
  if (!page_.single_byte()) put_memo_run(nullptr, 0, quoted, false);
}

void CsvWriter::put_memo_run(const char* p, std::size_t n, bool quoted, bool more) {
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
