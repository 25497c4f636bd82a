// Text tables and JSON documents.
#include "admin/listing.h"

#include <algorithm>

#include "util/text.h"

namespace kavro {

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
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Commas(int64_t number) { return NumberWithCommas(number); }

TextTable::TextTable(std::vector<std::string> headers) {
  for (std::string& h : headers) {
    const bool right = !h.empty() && h[0] == '>';
    right_.push_back(right);
    headers_.push_back(right ? h.substr(1) : h);
  }
}

void TextTable::Add(std::vector<std::string> cells) {
  cells.resize(headers_.size());
  rows_.push_back(std::move(cells));
}

void TextTable::Print(std::ostream& out) const {
  std::vector<std::size_t> width(headers_.size());
  for (std::size_t c = 0; c < headers_.size(); ++c) {
    width[c] = TextWidth(headers_[c]);
    for (const auto& row : rows_) width[c] = std::max(width[c], TextWidth(row[c]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string pad(width[c] - TextWidth(cells[c]), ' ');
      if (c > 0) text += "  ";
      text += right_[c] ? pad + cells[c] : cells[c] + (c + 1 < cells.size() ? pad : "");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  line(headers_);
  for (const auto& row : rows_) line(row);
}

}  // namespace kavro
