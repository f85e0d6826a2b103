// The file-name rule: how a name given to an open or a create becomes a path.
#pragma once

#include <string>

namespace quarnel {

// Where a name comes from. A name someone typed follows the rule; a name taken from a
// directory listing names the entry that was listed and nothing else, its blanks and its
// length kept.
enum class NameSource { Typed, Listed };

// Leading blanks, tabs, CR and LF are skipped; a drive ("C:") and a directory (up to the
// last "/"; "\" is an ordinary character of a name) are kept as they are; a final name
// without a "." gets `default_ext` (".DBF", ".MEM", ".TXT"). An 8.3 name is otherwise used
// as it stands, and a longer name is kept whole rather than cut to 8.3, since cutting it
// would name another file. A listed name is used exactly as it is.
// The result is remembered as runtime().last_file_name, which open-error reports show.
std::string resolve_file_name(const std::string& name, const std::string& default_ext,
                              NameSource source = NameSource::Typed);

// `path` with the extension of its final name replaced by `ext` (added when it has none).
std::string with_extension(const std::string& path, const std::string& ext);

// The memo file of a table: the table's path with its extension replaced by `memo_ext`
// (".DBT" for dBASE, ".FPT" for FoxPro).
std::string memo_file_name(const std::string& table_path, const std::string& memo_ext = ".DBT");

// The final name of a path without a drive ("C:") in front of it.
std::string final_name(const std::string& path);

}  // namespace quarnel
