/*
 * Counts the directory entries that match a skeleton and can fill parallel arrays in the same
 * pass. ADIR first learns from its arguments which arrays are wanted, how many entries fit and
 * which attributes to search for. It then either asks for a plain count or walks one search,
 * storing entry n at index n - 1 of each array.
 */
#include "kit/dir_listing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "platform/dir_search.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

// The skeleton as searched: leading and trailing blanks dropped from a bare name (names
// up to 8.3 come out as the 8.3 cut would give them; longer ones are kept whole, since
// cutting them would name another file); one with a drive or directory unchanged.
std::string search_path(const std::vector<Value>& args) {
  if (args.empty() || !args[0].is_text()) return "*.*";
  const std::string& s = args[0].text();
  bool has_place = s.find_first_of("/\\") != std::string::npos || (s.size() >= 2 && s[1] == ':');
  if (has_place) return s;
  return trim_blanks(s);
}

// Letters come out in table order, whatever the order of the bits: a read-only entry with the
// archive bit gives "RA".
std::string attribute_letters(std::uint8_t a) {
  static constexpr std::array<std::pair<std::uint8_t, char>, 6> letters{{{kAttrReadOnly, 'R'},
                                                                         {kAttrHidden, 'H'},
                                                                         {kAttrSystem, 'S'},
                                                                         {kAttrVolume, 'V'},
                                                                         {kAttrDirectory, 'D'},
                                                                         {kAttrArchive, 'A'}}};
  std::string out;
  for (auto [bit, letter] : letters)
    if (a & bit) out += letter;
  return out;
}

std::string time_text(const DirEntryDetails& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
  return buf;
}

}  // namespace

int ADIR(const std::vector<Value>& args) {
  // Slots 0..4: names, sizes, dates, times, attributes.
  std::array<Array*, 5> arrays{};
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  bool any = false, wants_details = false;
  for (std::size_t k = 1; k <= 5 && k < args.size(); ++k) {
    if (!args[k].is_array()) continue;
    arrays[k - 1] = &args[k].items();
    // The shortest array sets the limit so that one index is valid in all of them: with 10 names
    // and 5 sizes, the sixth entry is only counted.
    limit = std::min(limit, arrays[k - 1]->size());
    any = true;
    // A names array alone never needs the details() call below.
    if (k >= 2) wants_details = true;
  }
  std::uint8_t mask = arrays[4] ? (kAttrHidden | kAttrSystem | kAttrDirectory) : 0;

  if (!any) return DirSearch::count(search_path(args), mask);
  DirSearch search;
  int count = 0;
  if (!search.find_first(search_path(args), mask)) return 0;
  do {
    ++count;
    // In a do-while loop, continue goes on to the find_next() test, so the search advances and
    // later entries are still counted.
    if (static_cast<std::size_t>(count) > limit) continue;
    std::size_t i = static_cast<std::size_t>(count) - 1;
    if (arrays[0]) (*arrays[0])[i] = Value(search.name());
    if (!wants_details) continue;
    DirEntryDetails d = search.details();
    if (arrays[1]) (*arrays[1])[i] = Value::number(static_cast<double>(d.size), 10, 0);
    if (arrays[2]) (*arrays[2])[i] = Value(Date{julian_day(d.year, d.month, d.day)});
    if (arrays[3]) (*arrays[3])[i] = Value(time_text(d));
    if (arrays[4]) (*arrays[4])[i] = Value(attribute_letters(d.attributes));
  } while (search.find_next());
  return count;
}

}  // namespace quarnel
