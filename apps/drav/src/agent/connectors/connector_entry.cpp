#include "agent/connectors/connector_entry.h"

#include <limits>

#include "drav/core/json/record.h"
#include "drav/core/json/stream_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::connectors {
namespace {

// Field rules: a member that is missing or of another type reads as the default; the
// reader never fails an entry, the id, name and endpoint checks do that afterwards.
std::optional<std::string> trimmed_text(const json::Value& v, std::string& out) {
  if (v.is_string()) out = std::string(core::trim(v.get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<std::string> optional_url(const json::Value& v, std::optional<std::string>& out) {
  if (v.is_string()) {
    const std::string_view t = core::trim(v.get_ref<const std::string&>());
    if (!t.empty()) out = std::string(t);
  }
  return std::nullopt;
}

std::optional<std::string> string_items(const json::Value& v, std::vector<std::string>& out) {
  if (!v.is_array()) return std::nullopt;
  for (const auto& item : v)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return std::nullopt;
}

// Integers only as written: a fraction, an exponent or a number past 64 bits is a float.
std::optional<std::string> low_32_bits(const json::Value& v, std::uint32_t& out) {
  if (v.is_number_unsigned()) out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
  else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) out = static_cast<std::uint32_t>(v.get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::string> signed_64(const json::Value& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) out = std::int64_t(u);
  } else if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<std::string> json_bool(const json::Value& v, bool& out) {
  if (v.is_boolean()) out = v.get<bool>();
  return std::nullopt;
}

std::optional<std::string> oauth_object(const json::Value& v, ConnectorOAuth& out);

}  // namespace

const json::TypeDesc& json_desc(json::Tag<ConnectorOAuth>);
const json::TypeDesc& json_desc(json::Tag<ConnectorEntry>);

const json::TypeDesc& json_desc(json::Tag<ConnectorOAuth>) {
  using O = ConnectorOAuth;
  static const json::TypeDesc d = json::record<O>("ConnectorOAuth")
                                      .no_array_form()
                                      .field<&O::client_id>("client_id", json::defaulted, json::read_with(&trimmed_text))
                                      .field<&O::scopes>("scopes", json::defaulted, json::read_with(&string_items))
                                      .field<&O::authorize_url>("authorize_url", json::defaulted,
                                                                json::read_with(&optional_url))
                                      .field<&O::token_url>("token_url", json::defaulted, json::read_with(&optional_url))
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ConnectorEntry>) {
  using E = ConnectorEntry;
  static const json::TypeDesc d =
      json::record<E>("ConnectorEntry")
          .no_array_form()
          .field<&E::id>("id", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::name>("name", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::endpoint>("endpoint", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::tagline>("tagline", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::category>("category", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::transport>("transport", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::auth>("auth", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::oauth>("oauth", json::defaulted, json::read_with(&oauth_object))
          .field<&E::disclosure>("disclosure", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::disclosure_version>("disclosure_version", json::defaulted, json::read_with(&low_32_bits))
          .field<&E::icon_url>("icon_url", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::docs_url>("docs_url", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::privacy_url>("privacy_url", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::status>("status", json::defaulted, json::read_with(&trimmed_text))
          .field<&E::featured>("featured", json::defaulted, json::read_with(&json_bool))
          .field<&E::sort>("sort", json::defaulted, json::read_with(&signed_64))
          .done();
  return d;
}

namespace {

std::optional<std::string> oauth_object(const json::Value& v, ConnectorOAuth& out) {
  if (!v.is_object()) return std::nullopt;
  if (auto r = json::from_json_value<ConnectorOAuth>(v)) out = std::move(*r);
  return std::nullopt;
}

}  // namespace

bool connector_id_ok(std::string_view id) {
  if (id.size() < 2 || id.size() > 32) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}


namespace {

// The registry read in one pass without a document, into members of their plain JSON types;
// any text this path cannot take (an element that is not an object, a member of another type,
// a number outside its type, a repeated key) goes the slow way, which reads the same entries.
struct WireOAuth {
  std::string client_id;
  std::vector<std::string> scopes;
  std::optional<std::string> authorize_url;
  std::optional<std::string> token_url;
};

struct WireEntry {
  std::string id, name, endpoint, tagline, category, transport, auth;
  WireOAuth oauth;
  std::string disclosure;
  std::uint64_t disclosure_version = 0;
  std::string icon_url, docs_url, privacy_url, status;
  bool featured = false;
  std::int64_t sort = 0;
};

struct RegistryDoc {
  std::vector<WireEntry> connectors;
};

const json::TypeDesc& json_desc(json::Tag<WireOAuth>) {
  using O = WireOAuth;
  static const json::TypeDesc d = json::record<O>("WireOAuth")
                                      .no_array_form()
                                      .field<&O::client_id>("client_id", json::defaulted)
                                      .field<&O::scopes>("scopes", json::defaulted)
                                      .field<&O::authorize_url>("authorize_url", json::defaulted)
                                      .field<&O::token_url>("token_url", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireEntry>) {
  using E = WireEntry;
  static const json::TypeDesc d = json::record<E>("WireEntry")
                                      .no_array_form()
                                      .field<&E::id>("id", json::defaulted)
                                      .field<&E::name>("name", json::defaulted)
                                      .field<&E::endpoint>("endpoint", json::defaulted)
                                      .field<&E::tagline>("tagline", json::defaulted)
                                      .field<&E::category>("category", json::defaulted)
                                      .field<&E::transport>("transport", json::defaulted)
                                      .field<&E::auth>("auth", json::defaulted)
                                      .field<&E::oauth>("oauth", json::defaulted)
                                      .field<&E::disclosure>("disclosure", json::defaulted)
                                      .field<&E::disclosure_version>("disclosure_version", json::defaulted)
                                      .field<&E::icon_url>("icon_url", json::defaulted)
                                      .field<&E::docs_url>("docs_url", json::defaulted)
                                      .field<&E::privacy_url>("privacy_url", json::defaulted)
                                      .field<&E::status>("status", json::defaulted)
                                      .field<&E::featured>("featured", json::defaulted)
                                      .field<&E::sort>("sort", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<RegistryDoc>) {
  static const json::TypeDesc d =
      json::record<RegistryDoc>("RegistryDoc").no_array_form().field<&RegistryDoc::connectors>("connectors").done();
  return d;
}

void trim_in_place(std::string& s) {
  const std::string_view t = core::trim(s);
  if (t.size() != s.size()) s = std::string(t);
}

std::optional<std::string> trimmed_url(std::optional<std::string>& u) {
  if (!u) return std::nullopt;
  trim_in_place(*u);
  if (u->empty()) return std::nullopt;
  return std::move(*u);
}

ConnectorEntry from_wire(WireEntry& w) {
  for (std::string* s : {&w.id, &w.name, &w.endpoint, &w.tagline, &w.category, &w.transport, &w.auth, &w.disclosure,
                         &w.icon_url, &w.docs_url, &w.privacy_url, &w.status, &w.oauth.client_id})
    trim_in_place(*s);
  return ConnectorEntry{std::move(w.id),
                        std::move(w.name),
                        std::move(w.endpoint),
                        std::move(w.tagline),
                        std::move(w.category),
                        std::move(w.transport),
                        std::move(w.auth),
                        ConnectorOAuth{std::move(w.oauth.client_id), std::move(w.oauth.scopes),
                                       trimmed_url(w.oauth.authorize_url), trimmed_url(w.oauth.token_url)},
                        std::move(w.disclosure),
                        static_cast<std::uint32_t>(w.disclosure_version),
                        std::move(w.icon_url),
                        std::move(w.docs_url),
                        std::move(w.privacy_url),
                        std::move(w.status),
                        w.featured,
                        w.sort};
}

bool entry_kept(const ConnectorEntry& e) { return connector_id_ok(e.id) && !e.name.empty() && !e.endpoint.empty(); }

}  // namespace

std::optional<ConnectorEntry> read_connector_entry(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  auto e = json::from_json_value<ConnectorEntry>(v);
  if (!e || !entry_kept(*e)) return std::nullopt;
  return std::move(*e);
}

RegistryText read_registry_text(std::string_view text) {
  RegistryText out;
  // The registry takes the document reader's verdict: a text it refuses anywhere, even under a
  // member no entry names (bytes that are not UTF-8, a number out of range, a lone surrogate),
  // is no list, so the one-pass read reads the members it passes over.
  if (auto fast = json::from_json_stream<RegistryDoc>(text, true, json::PassOver::Read)) {
    out.is_list = true;
    out.entries.reserve(fast->connectors.size());
    for (WireEntry& w : fast->connectors)
      if (ConnectorEntry e = from_wire(w); entry_kept(e)) out.entries.push_back(std::move(e));
    return out;
  }
  auto v = json::parse_value(text);
  if (!v || !v->is_object()) return out;
  auto list = v->find("connectors");
  if (list == v->end() || !list->is_array()) return out;
  out.is_list = true;
  out.entries.reserve(list->size());
  for (const auto& item : *list)
    if (auto e = read_connector_entry(item)) out.entries.push_back(std::move(*e));
  return out;
}

std::vector<ConnectorEntry> parse_connector_registry(std::string_view text) {
  return read_registry_text(text).entries;
}

}  // namespace drav::connectors
