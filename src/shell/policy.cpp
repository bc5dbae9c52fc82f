/*
 * Builds one response's Content-Security-Policy value and stamps its style nonces into the page.
 * parse_policy turns the configured text into ordered directives, and build_policy then draws one
 * nonce per placeholder and writes them into the page. add_sources then extends script-src and
 * style-src with 'self', the nonces and the hash sources before the directives are joined back
 * into text. All nonces are drawn before the page is changed, so a failed draw leaves it
 * untouched.
 */
#include "shell/policy.h"

#include <algorithm>
#include <vector>

namespace quorvane {
namespace {

// A directive's name and its sources, kept in the order they were written.
struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// All-blank or empty text gives an empty view; otherwise the slice from the first to the last
// non-blank character.
std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Only a space separates words, so a tab inside a piece stays part of a word; "a  b" gives "a" and
// "b".
std::vector<std::string> split_words(std::string_view piece) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // The <= lets the final word, with no blank after it, be cut when find's npos is clamped to the
  // size.
  while (start <= piece.size()) {
    const auto blank = std::min(piece.find(' ', start), piece.size());
    // Doubled blanks would make empty sources, which mean nothing in a
    // policy; they are dropped.
    if (blank > start) words.emplace_back(piece.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

// Empty pieces between semicolons are skipped, and repeated names stay separate directives; "a x;
// ;b" gives a with source x, then b with none.
std::vector<Directive> parse_policy(std::string_view policy_text) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy_text.size()) {
    const auto semicolon = std::min(policy_text.find(';', start), policy_text.size());
    auto words = split_words(trim(policy_text.substr(start, semicolon - start)));
    if (!words.empty()) {
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                               std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    start = semicolon + 1;
  }
  return directives;
}

// Finds the first directive of that name, or appends an empty one at the end; the returned
// reference holds only until the vector grows again.
Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  const auto found = std::find_if(directives.begin(), directives.end(),
                                  [&](const Directive& d) { return d.name == name; });
  if (found != directives.end()) return *found;
  return directives.emplace_back(Directive{std::string(name), {}});
}

void add_sources(std::vector<Directive>& directives, std::string_view name,
                 const std::vector<std::string>& nonces, std::span<const HashSource> hashes,
                 HashKind kind) {
  const bool has_hash = std::any_of(hashes.begin(), hashes.end(),
                                    [&](const HashSource& hash) { return hash.kind == kind; });
  // With nothing to add, the directive is neither created nor given 'self'.
  if (nonces.empty() && !has_hash) return;
  Directive& directive = directive_named(directives, name);
  auto& sources = directive.sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (const auto& hash : hashes) {
    if (hash.kind == kind) sources.emplace_back(hash.source);
  }
}

}  // namespace

Result<std::string> build_policy(std::string_view policy_text, std::string& page_text,
                                 std::span<const HashSource> hashes, NonceSource& nonces) {
  std::vector<Directive> directives = parse_policy(policy_text);

  // Draw every nonce before touching the page, so a failure leaves it whole.
  std::vector<std::size_t> placeholders;
  // The search resumes past each match, so overlapping placeholders are never counted twice.
  for (auto at = page_text.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = page_text.find(kStyleNoncePlaceholder, at + kStyleNoncePlaceholder.size())) {
    placeholders.push_back(at);
  }
  std::vector<std::string> style_nonces;
  style_nonces.reserve(placeholders.size());
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    const auto number = nonces.next();
    if (!number) return fail("no secure random number could be drawn for the style nonce");
    style_nonces.push_back(nonce_text(*number));
  }
  // Last to first, so the positions found above stay valid.
  for (std::size_t i = placeholders.size(); i-- > 0;) {
    page_text.replace(placeholders[i], kStyleNoncePlaceholder.size(), style_nonces[i]);
  }

  // script-src takes hashes only; nonces go to style-src alone.
  add_sources(directives, "script-src", {}, hashes, HashKind::Script);
  add_sources(directives, "style-src", style_nonces, hashes, HashKind::Style);

  // For "default-src 'none'" with one nonce 42 and no hashes, the result is "default-src 'none';
  // style-src 'self' 'nonce-42'".
  std::string header;
  for (const auto& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace quorvane
