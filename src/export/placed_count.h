// A count of what an export met in the values of a table (values left empty, bytes left
// out) with the place of the first: the smallest record number, and the first column of
// that record. The copies of an encoder that count parts of a table on worker threads
// add theirs up into the original's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel {

struct PlacedCount {
  std::uint64_t count = 0;
  std::uint64_t first_record = 0;  // meaningful when count > 0
  std::size_t first_column = 0;

  // Pre: records are met in increasing order, columns of one record in theirs.
  void add(std::uint64_t n, std::uint64_t record, std::size_t column) {
    if (n == 0) return;
    if (count == 0) {
      first_record = record;
      first_column = column;
    }
    count += n;
  }
  // The copies take parts in any order: the smallest first record wins.
  void merge(const PlacedCount& other) {
    if (other.count == 0) return;
    if (count == 0 || other.first_record < first_record) {
      first_record = other.first_record;
      first_column = other.first_column;
    }
    count += other.count;
  }
};

}  // namespace quarnel
