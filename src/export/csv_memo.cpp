// The memo values of the CSV writer, and the sinks that they are read into.
#include "export/csv_memo.h"

#include "export/csv_writer.h"

#include <cstring>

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
  const auto block = memo_block(record + column.offset, column.length);
  if (block && *block == 0) return {};
  if (!block || !memo_) return {MemoValue::Damaged};
  const std::size_t at = stage_.size();
  CollectedMemo collected(stage_, kMemoStage);
  const MemoFile::Outcome outcome = memo_->read(*block, collected);
  if (outcome == MemoFile::Outcome::Text && !collected.too_long()) {
    const std::size_t size = field_scan::nul_trimmed_length(stage_.data() + at, stage_.size() - at);
    stage_.resize(at + size + kOvershoot, ' ');
    return {.state = MemoValue::Text, .at = at, .size = size};
  }
  stage_.resize(at);
  switch (outcome) {
    case MemoFile::Outcome::Binary: return {};
    case MemoFile::Outcome::Damaged: return {MemoValue::Damaged};
    case MemoFile::Outcome::ReadError: return {.state = MemoValue::ReadError, .error = memo_->read_system_error()};
    case MemoFile::Outcome::Text: break;
  }
  return {.state = MemoValue::Long, .block = *block};
}

bool CsvWriter::stage_memos(const char* record, std::size_t room) {
  stage_.clear();
  std::size_t need = line_bound_;
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    const CsvColumn& c = layout_.columns[i];
    if (c.value != CsvValue::Memo || flag_bit(record + layout_.null_flags_offset, c.null_bit)) continue;
    staged_[i] = collect_memo(c, record);
    const MemoValue::State state = staged_[i].state;
    if (state == MemoValue::Long || state == MemoValue::ReadError) return false;
    need += (state == MemoValue::Text ? bound(staged_[i].size) : 0) + 1;  // and the comma before it
  }
  return need <= room;
}

char* CsvWriter::put_memo_value(const MemoValue& value, char* out, bool& written) {
  if (value.state == MemoValue::Damaged) ++damaged_memos_;
  if (value.state != MemoValue::Text) return out;
  char* end = put_text(out, stage_.data() + value.at, value.size);
  written = written || end != out;
  return end;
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
    text_->set_end(put_memo_value(value, text_->room(bound(value.size)), written));
    return written;
  }
  // A long text: a first reading learns whether it needs quotes, a second writes it.
  const std::uint32_t block = value.block;
  QuotingScan scan(class_);
  MemoFile::Outcome outcome = memo_->read(block, scan);
  if (failed_reading(outcome)) return false;
  if (outcome != MemoFile::Outcome::Text) {
    ++damaged_memos_;
    return false;
  }
  high_text_ = high_text_ || scan.high();
  if (scan.empty()) return false;
  const bool quoted = scan.needs_quotes() || (!page_.single_byte() && !page_.ascii_compatible());
  char* const value_start = text_->room(1);
  const std::uint64_t flushes_before = text_->flushes();
  if (quoted) text_->put("\"");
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
      ++damaged_memos_;
      dropped_nul_ = 0;
      return false;
    }
    ++cut_memos_;
  }
  if (quoted) text_->put("\"");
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
    for (std::size_t i = 0; i < m; ++i)
      if ((*out++ = scratch_[i]) == '"' && quoted) *out++ = '"';
  }
  text_->set_end(out);
}

}  // namespace quarnel
