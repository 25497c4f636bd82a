// Text tables and JSON documents.
#include "admin/listing.h"

#include <algorithm>

#include "util/text.h"

namespace kavro {

// Writes what the commands show: JSON documents that begin with the schema and the command's name,
// and text tables in padded columns. The table and the JSON list both take a count and a callback
// and ask for one row or element at a time. TextTable keeps its rows and prints them through the
// same PrintTable.
Json JsonDocument(const Invocation& invocation) {
  Json doc;
  doc["schema"] = kJsonSchema;
  doc["command"] = std::string(invocation.command ? invocation.command->name : "");
  return doc;
}

void PrintJson(const Invocation& invocation, const Json& document) {
  *invocation.out << document.dump(2) << "\n";
}

std::size_t TextWidth(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the two bytes C3 A9
  // make one character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Commas(int64_t number) { return NumberWithCommas(number); }

void PrintTable(std::ostream& out, const std::vector<std::string>& head, std::size_t rows,
                const RowCells& cells) {
  std::vector<std::string> headers;
  std::vector<bool> right;
  for (const std::string& h : head) {
    const bool numbers = !h.empty() && h[0] == '>';
    right.push_back(numbers);
    headers.push_back(numbers ? h.substr(1) : h);
  }
  std::vector<std::size_t> width(headers.size());
  for (std::size_t c = 0; c < headers.size(); ++c) width[c] = TextWidth(headers[c]);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::vector<std::string> row = cells(r);
    for (std::size_t c = 0; c < headers.size() && c < row.size(); ++c) width[c] = std::max(width[c], TextWidth(row[c]));
  }
  std::string text;
  auto line = [&](const std::vector<std::string>& row) {
    text.clear();
    for (std::size_t c = 0; c < headers.size(); ++c) {
      const std::string& cell = c < row.size() ? row[c] : std::string();
      // The subtraction is unsigned and would wrap round if a cell were wider now than when
      // measured, so cells must return the same row for the same number.
      const std::string pad(width[c] - TextWidth(cell), ' ');
      if (c > 0) text += "  ";
      text += right[c] ? pad + cell : cell + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  line(headers);
  for (std::size_t r = 0; r < rows; ++r) line(cells(r));
}

void TextTable::Print(std::ostream& out) const {
  PrintTable(out, headers_, rows_.size(), [this](std::size_t r) { return rows_[r]; });
}

void PrintJsonList(const Invocation& invocation, const Json& document, const std::string& member,
                   std::size_t count, const std::function<Json(std::size_t)>& element) {
  std::ostream& out = *invocation.out;
  // The document must be an object. Its dump is cut back to the last member and left open, so the
  // list can follow as one more member; the closing brace is then written by hand.
  std::string head = document.dump(2);
  head.pop_back();  // the closing brace
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  out << head << (document.empty() ? "\n" : ",\n") << "  " << Json(member).dump() << ": [";
  for (std::size_t i = 0; i < count; ++i) out << (i ? ",\n    " : "\n    ") << element(i).dump();
  out << (count ? "\n  ]\n}\n" : "]\n}\n");
}

}  // namespace kavro
