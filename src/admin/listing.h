// How kavro-admin prints: text tables for the sysop's terminal, and JSON
// documents for scripts, each with the schema's version first.
#pragma once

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

// Columns of text, numbers to the right. Widths count characters, not
// bytes, so UTF-8 names line up.
class TextTable {
 public:
  // A header starting with ">" is a column of numbers (the ">" not shown).
  explicit TextTable(std::vector<std::string> headers);
  void Add(std::vector<std::string> cells);
  void Print(std::ostream& out) const;
  bool empty() const { return rows_.empty(); }

 private:
  std::vector<std::string> headers_;
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

// Characters of a UTF-8 text.
std::size_t TextWidth(const std::string& text);
// 1234567 as "1,234,567".
std::string Commas(int64_t number);

}  // namespace kavro
