/*
 * Holds the registry as two trees of key nodes and converts them to and from the line-based
 * registry file. Paths are split into names, and the names are folded to find or create nodes, so
 * lookups, edits and the parser agree on what counts as the same key. Writing walks each tree
 * depth first and emits a bracketed line per key followed by its values; parsing keeps a current
 * key and adds each value line to it. Both directions share the escaping rules of quoted text, so
 * a change to one side needs the matching change on the other.
 */
#include "platform/registry/registry_tree.h"

#include <cstdio>

#include "platform/text.h"

namespace platform {

// One key: its name as spelled, its values and its subkeys, both keyed by
// the folded name so that lookups ignore letter case.
struct registry_tree::key_node {
  std::wstring name;
  // The map order also fixes the order of lines in the file, so equal content gives equal text
  // apart from differences in spelling.
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> values;  // folded name -> (name, data)
  std::map<std::wstring, std::unique_ptr<key_node>> subkeys;             // folded name -> key
};

namespace {

using key_node = registry_tree::key_node;

constexpr std::string_view kHeader = "velmora-registry/1";

// Lowers ASCII letters only: "Software" becomes "software", while "Ä" stays as it is. Every insert
// and lookup in the maps has to go through this, or an entry becomes unreachable.
std::wstring fold(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return folded;
}

// Key lines have no escapes, so a line break inside a key name would split the line in the file.
// U+007F is refused as well.
bool has_control(std::wstring_view name) {
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Compares spelling too, so trees that differ only in the letter case of a name are unequal.
bool nodes_equal(const key_node& a, const key_node& b) {
  if (a.name != b.name || a.values != b.values || a.subkeys.size() != b.subkeys.size()) return false;
  // Both maps are sorted by folded name and were found equal in size, so one pass in step pairs
  // the children and `other` cannot run past the end.
  auto other = b.subkeys.begin();
  for (const auto& [folded, child] : a.subkeys) {
    if (folded != other->first || !nodes_equal(*child, *other->second)) return false;
    ++other;
  }
  return true;
}

// --- writing ---------------------------------------------------------------

// A quoted text: '\' and '"' escaped with '\', control characters as \xHH,
// everything else as UTF-8.
void append_quoted(std::string& out, std::wstring_view text) {
  out.push_back('"');
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      // Four characters and the terminating zero: a line feed is written as \x0A. The branch
      // limits c to at most 0x7F, so two hex digits are enough.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      append_utf8(out, std::wstring_view(&c, 1));
    }
  }
  out.push_back('"');
}

void write_values(std::string& out, const key_node& key) {
  for (const auto& entry : key.values) {
    const auto& [name, data] = entry.second;
    // The default value is written as a bare @. Named values start with a quote, so a value really
    // called "@" stays distinct.
    if (name.empty()) {
      out.push_back('@');
    } else {
      append_quoted(out, name);
    }
    out.push_back('=');
    append_quoted(out, data);
    out.push_back('\n');
  }
}

// Writes a key line even for a key without values or subkeys, so that empty keys survive a round
// trip. The path is built from the names as spelled, not the folded ones.
void write_key(std::string& out, const std::wstring& path, const key_node& key) {
  out += "\n[";
  append_utf8(out, path);
  out += "]\n";
  write_values(out, key);
  for (const auto& entry : key.subkeys) write_key(out, path + L"\\" + entry.second->name, *entry.second);
}

// --- reading ---------------------------------------------------------------

[[noreturn]] void fail(size_t line, const std::string& what) {
  throw registry_error("registry file line " + std::to_string(line) + ": " + what);
}

// Valid UTF-8 decodes and encodes back to the same bytes.
std::wstring decode_exact(std::string_view bytes, size_t line) {
  std::wstring wide = utf8_to_wide(bytes);
  if (wide_to_utf8(wide) != bytes) fail(line, "text that is not UTF-8");
  return wide;
}

// Gives -1 for anything but a hex digit, which read_quoted tests before it does arithmetic with
// the result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the quoted text that starts at text[at] (the opening quote) and
// moves `at` past its closing quote.
std::wstring read_quoted(std::string_view text, size_t& at, size_t line) {
  if (at >= text.size() || text[at] != '"') fail(line, "a quoted text was expected");
  ++at;
  std::wstring out;
  // Bytes are gathered before decoding because one character may span several of them and a single
  // byte would fail the UTF-8 check.
  std::string plain;  // undecoded run of UTF-8 bytes
  auto flush = [&] {
    out += decode_exact(plain, line);
    plain.clear();
  };
  while (true) {
    if (at >= text.size()) fail(line, "a quoted text has no closing quote");
    const char c = text[at++];
    if (c == '"') break;
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail(line, "a control character that is not escaped");
      plain.push_back(c);
      continue;
    }
    if (at >= text.size()) fail(line, "an escape at the end of the line");
    const char escaped = text[at++];
    if (escaped == '\\' || escaped == '"') {
      // The length test comes first so that an escape cut off by the end of the line, such as \x4,
      // is reported as unknown rather than read past the end.
      plain.push_back(escaped);
    } else if (escaped == 'x' && at + 2 <= text.size() && hex_value(text[at]) >= 0 && hex_value(text[at + 1]) >= 0) {
      // The escape stands for a character, not a UTF-8 byte, so the run before it is decoded first
      // to keep the order. For a\x0Ab the output grows by "a", then U+000A, and "b" starts a new
      // run.
      flush();
      out.push_back(static_cast<wchar_t>(hex_value(text[at]) * 16 + hex_value(text[at + 1])));
      at += 2;
    } else {
      fail(line, "an unknown escape");
    }
  }
  flush();
  return out;
}

}  // namespace

const wchar_t* reg_root_name(reg_root root) {
  return root == reg_root::classes_root ? L"HKEY_CLASSES_ROOT" : L"HKEY_CURRENT_USER";
}

// With \A\\B the first and third pieces have no length and are skipped, leaving "A" and "B". An
// empty path gives no names, which callers take as the root.
std::vector<std::wstring> split_key_path(std::wstring_view path) {
  std::vector<std::wstring> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The array positions must match the values of reg_root, since the other methods index roots_ by
// casting the enum to int.
registry_tree::registry_tree() {
  for (auto& root : roots_) root = std::make_unique<key_node>();
  roots_[0]->name = reg_root_name(reg_root::classes_root);
  roots_[1]->name = reg_root_name(reg_root::current_user);
}
// These are defaulted here, where key_node is a complete type, because unique_ptr needs that to
// delete it. A moved-from tree has null roots, so it may only be destroyed or assigned to.
registry_tree::~registry_tree() = default;
registry_tree::registry_tree(registry_tree&&) noexcept = default;
registry_tree& registry_tree::operator=(registry_tree&&) noexcept = default;

namespace {

// The key at `path` below `root`, or null; Node is key_node or const
// key_node.
template <class Node>
Node* find_key(Node& root, std::wstring_view path) {
  Node* key = &root;
  for (const std::wstring& name : split_key_path(path)) {
    auto found = key->subkeys.find(fold(name));
    if (found == key->subkeys.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

key_node& make_key(key_node& root, std::wstring_view path) {
  const std::vector<std::wstring> names = split_key_path(path);
  // All names are checked before the first node is made, so a refused path leaves no half-created
  // parents behind.
  for (const std::wstring& name : names) {
    if (has_control(name)) throw registry_error("a key name holds a control character");
  }
  key_node* key = &root;
  for (const std::wstring& name : names) {
    // The lookup inserts a null pointer for a new name, which is filled at once. An existing key
    // keeps its first spelling: creating "SOFTWARE" after "Software" changes nothing.
    std::unique_ptr<key_node>& child = key->subkeys[fold(name)];
    if (!child) {
      child = std::make_unique<key_node>();
      child->name = name;
    }
    key = child.get();
  }
  return *key;
}

}  // namespace

bool registry_tree::key_exists(reg_root root, std::wstring_view path) const {
  return find_key(*roots_[static_cast<int>(root)], path) != nullptr;
}

std::optional<std::wstring> registry_tree::get_string(reg_root root, std::wstring_view path,
                                                      std::wstring_view name) const {
  const key_node* key = find_key(*roots_[static_cast<int>(root)], path);
  if (key == nullptr) return std::nullopt;
  auto found = key->values.find(fold(name));
  if (found == key->values.end()) return std::nullopt;
  return found->second.second;
}

void registry_tree::create_key(reg_root root, std::wstring_view path) {
  make_key(*roots_[static_cast<int>(root)], path);
}

void registry_tree::set_string(reg_root root, std::wstring_view path, std::wstring_view name, std::wstring_view data) {
  key_node& key = make_key(*roots_[static_cast<int>(root)], path);
  // Unlike a key, a value that is set again takes the new spelling of its name along with the new
  // data.
  key.values[fold(name)] = {std::wstring(name), std::wstring(data)};
}

bool registry_tree::delete_value(reg_root root, std::wstring_view path, std::wstring_view name) {
  key_node* key = find_key(*roots_[static_cast<int>(root)], path);
  return key != nullptr && key->values.erase(fold(name)) > 0;
}

bool registry_tree::delete_tree(reg_root root, std::wstring_view path) {
  const std::vector<std::wstring> names = split_key_path(path);
  key_node& top = *roots_[static_cast<int>(root)];
  // The root nodes must stay in place for later calls, so only their content is cleared, and the
  // answer is true even if they were already empty.
  if (names.empty()) {
    top.values.clear();
    top.subkeys.clear();
    return true;
  }
  std::wstring parent_path;
  for (size_t i = 0; i + 1 < names.size(); ++i) parent_path += names[i] + L"\\";
  key_node* parent = find_key(top, parent_path);
  return parent != nullptr && parent->subkeys.erase(fold(names.back())) > 0;
}

bool registry_tree::operator==(const registry_tree& other) const {
  return nodes_equal(*roots_[0], *other.roots_[0]) && nodes_equal(*roots_[1], *other.roots_[1]);
}

std::string registry_tree::write() const {
  std::string out(kHeader);
  out.push_back('\n');
  for (const auto& root : roots_) {
    // A root needs a line of its own only to carry values; parse creates both roots in any case.
    if (!root->values.empty()) {
      out += "\n[";
      append_utf8(out, root->name);
      out += "]\n";
      write_values(out, *root);
    }
    for (const auto& entry : root->subkeys) write_key(out, root->name + L"\\" + entry.second->name, *entry.second);
  }
  return out;
}

registry_tree registry_tree::parse(std::string_view text) {
  registry_tree tree;
  key_node* current = nullptr;
  size_t line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Accepts files with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_number == 1) {
      if (line != kHeader) fail(1, "not a registry file (no \"velmora-registry/1\" header)");
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 2) fail(line_number, "a key line does not end with ']'");
      // Only the outer brackets are cut off, so a name may itself contain ']':
      // [HKEY_CURRENT_USER\a]b] names the key "a]b".
      const std::wstring path = decode_exact(line.substr(1, line.size() - 2), line_number);
      // Checked here as well as in make_key so that the error can name the line.
      if (has_control(path)) fail(line_number, "a key name holds a control character");
      // HKEY_CURRENT_USER\Software\X splits into the root name and Software\X. Without a separator
      // the rest is empty and the line means the root.
      const size_t first_end = path.find(L'\\');
      const std::wstring root_name = path.substr(0, first_end);
      const std::wstring rest = first_end == std::wstring::npos ? L"" : path.substr(first_end + 1);
      int root = -1;
      for (int r = 0; r < 2; ++r) {
        if (fold(root_name) == fold(tree.roots_[r]->name)) root = r;
      }
      if (root < 0) fail(line_number, "an unknown root key");
      // make_key would silently skip empty names, so a leading, trailing or doubled separator is
      // refused before it gets there. The first test catches a root followed by a lone separator.
      const bool empty_name = (first_end != std::wstring::npos && rest.empty()) ||
                              (!rest.empty() && (rest.front() == L'\\' || rest.back() == L'\\')) ||
                              rest.find(L"\\\\") != std::wstring::npos;
      if (empty_name) fail(line_number, "an empty key name");
      // A key line that repeats an earlier key continues that key instead of replacing it.
      current = &make_key(*tree.roots_[root], rest);
      continue;
    }
    if (current == nullptr) fail(line_number, "a value before the first key line");
    size_t at = 0;
    std::wstring name;
    if (line.front() == '@') {
      at = 1;
    } else {
      name = read_quoted(line, at, line_number);
      if (name.empty()) fail(line_number, "an empty quoted value name (the default value is written @)");
    }
    if (at >= line.size() || line[at] != '=') fail(line_number, "a value line without '='");
    ++at;
    const std::wstring data = read_quoted(line, at, line_number);
    if (at != line.size()) fail(line_number, "text after a value");
    // If a name occurs twice under a key, in whatever letter case, the later line wins.
    current->values[fold(name)] = {name, data};
  }
  // An empty text never enters the loop, so the header check there cannot catch it.
  if (line_number == 0) fail(1, "not a registry file (empty)");
  return tree;
}

}  // namespace platform
