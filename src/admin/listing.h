// How kavro-admin prints: text tables for the sysop's terminal, and JSON
// documents for scripts, each with the schema's version first.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin/command.h"

namespace kavro {

using Json = nlohmann::ordered_json;

// The schema every JSON document of the tool follows (docs/ADMIN.md); it
// goes up with a change that a script could trip over.
constexpr int kJsonSchema = 1;

// A document's head: its schema and the command that made it.
Json JsonDocument(const Invocation& invocation);
void PrintJson(const Invocation& invocation, const Json& document);
// The document with one more member, a list whose elements are made one at
// a time and written as they are made (one line each), so that a listing
// of every record never holds them all as JSON.
void PrintJsonList(const Invocation& invocation, const Json& document, const std::string& member,
                   std::size_t count, const std::function<Json(std::size_t)>& element);

// Columns of text, numbers to the right. Widths count characters, not
// bytes, so UTF-8 names line up. The rows are made twice, once for the
// widths and once to print, and never kept: a table of every record of a
// full KAVRO.USR stays small.
using RowCells = std::function<std::vector<std::string>(std::size_t)>;
// A header starting with ">" is a column of numbers (the ">" not shown).
void PrintTable(std::ostream& out, const std::vector<std::string>& headers, std::size_t rows,
                const RowCells& cells);

// A small table built row by row.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> headers) : headers_(std::move(headers)) {}
  void Add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void Print(std::ostream& out) const;
  bool empty() const { return rows_.empty(); }

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

// Characters of a UTF-8 text.
std::size_t TextWidth(const std::string& text);
// 1234567 as "1,234,567".
std::string Commas(int64_t number);

}  // namespace kavro
