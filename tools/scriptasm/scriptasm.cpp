// The script assembler.
#include "scriptasm.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace scriptasm {
namespace {

// text holds a string without its quotes, and is empty for END. line counts from 1 and serves only
// error messages.
struct Token {
  enum Kind { OPEN, CLOSE, WORD, STRING, END } kind = END;
  std::string text;
  int line = 1;
};

// Thrown from any depth of the parser and caught in assemble, which turns it into "line N:
// message".
struct AsmError : std::runtime_error {
  int line;
  AsmError(int l, const std::string& what) : std::runtime_error(what), line(l) {}
};

// The result ends in exactly one END token, even for empty source. The parser relies on that to
// stop at the end of the input.
std::vector<Token> tokenize(std::string_view src) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    if (c == '\n') {
      // Line ends are counted only here. Comments stop before the newline and strings may not
      // contain one, so none is missed or counted twice.
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == ';') {
      while (i < src.size() && src[i] != '\n') ++i;
    } else if (c == '(' || c == ')') {
      tokens.push_back({c == '(' ? Token::OPEN : Token::CLOSE, std::string(1, c), line});
      ++i;
    } else if (c == '"') {
      std::string text;
      ++i;
      while (i < src.size() && src[i] != '"') {
        if (src[i] == '\n') throw AsmError(line, "unterminated string");
        // There are no escapes: a backslash is an ordinary character, and a string cannot contain
        // a quote.
        text += src[i++];
      }
      if (i >= src.size()) throw AsmError(line, "unterminated string");
      ++i;
      tokens.push_back({Token::STRING, text, line});
    } else {
      // A word runs up to a blank, bracket, semicolon or quote, so "(+ g1 2)" needs no blanks next
      // to its brackets. The character that led here is none of these, so a word is never empty
      // and the parser may look at text[0].
      std::string text;
      while (i < src.size() && !std::isspace(static_cast<unsigned char>(src[i])) && src[i] != '(' &&
             src[i] != ')' && src[i] != ';' && src[i] != '"')
        text += src[i++];
      tokens.push_back({Token::WORD, text, line});
    }
  }
  // Carries the last line number, which is the one reported when something is missing at the end.
  tokens.push_back({Token::END, "", line});
  return tokens;
}

// Accepts the text only if all of it is a number. Base 0 lets strtoll pick the base from the
// prefix, so 0x10 is 16 and 010 is 8. On failure out is left alone.
bool parse_number(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it, so an old error would otherwise count as
  // a failure of this number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  out = value;
  return true;
}

// Takes signed and unsigned spellings of a 32-bit word, so -1 and 0xFFFFFFFF give the same result.
// The token's kind is not looked at; END has empty text and so fails with "number expected".
int32_t to_word(const Token& token) {
  int64_t value = 0;
  if (!parse_number(token.text, value)) throw AsmError(token.line, "number expected, got '" + token.text + "'");
  if (value < INT32_MIN || value > UINT32_MAX) throw AsmError(token.line, "number out of range: " + token.text);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

// Values for nodes of kind 2. The numbers have gaps, so they cannot be derived from the order of
// the names.
const std::map<std::string, int32_t>& flow_ids() {
  static const std::map<std::string, int32_t> ids = {
      {"do", 0},     {"return", 3},  {"if", 4},     {"then", 5},  {"else", 6},        {"for", 7},
      {"while", 10}, {"break", 11},  {"continue", 12}, {"exit", 13}, {"exitreturn", 14}, {"switch", 15}};
  return ids;
}

// Values for nodes of kind 5. Several spellings share a number, so "(+ 1 2)" and "(add 1 2)"
// assemble to the same words.
const std::map<std::string, int32_t>& math_ids() {
  static const std::map<std::string, int32_t> ids = {
      {"random", 0},    {"exponent", 1},  {"^", 1},         {"mod", 2},         {"%", 2},
      {"divide", 3},    {"/", 3},         {"multiply", 4},  {"*", 4},           {"subtract", 5},
      {"-", 5},         {"add", 6},       {"+", 6},         {"xor", 7},         {"or", 8},
      {"and", 9},       {"equal", 10},    {"==", 10},       {"notequal", 11},   {"!=", 11},
      {"less", 12},     {"<", 12},        {"greater", 13},  {">", 13},          {"lessequal", 14},
      {"<=", 14},       {"greaterequal", 15}, {">=", 15},   {"setvar", 16},     {":=", 16},
      {"inc", 17},      {"+=", 17},       {"dec", 18},      {"-=", 18},         {"not", 19},
      {"!", 19},        {"andalso", 20},  {"&&", 20},       {"orelse", 21},     {"||", 21},
      {"xorlogical", 22}, {"^^", 22}};
  return ids;
}

// A node tree before layout.
struct Node {
  std::vector<int32_t> raw;  // set for (raw ...): emitted as is
  // These become the first two words of the node. Kind 1 is a number, 2 flow, 3 a global, 4 a
  // local, 5 math, 6 "cmd" and 7 "call"; 1, 3 and 4 are leaves.
  int32_t kind = 0, value = 0;
  // Runs parallel to rawoffsets, with one entry in each per argument. An entry here is null when
  // the argument was written as a raw offset.
  std::vector<std::unique_ptr<Node>> args;
  std::vector<int32_t> rawoffsets;  // per argument: -1 a node, else the raw offset (@W)
  std::vector<bool> israw;
};

// A recursive descent parser that looks one token ahead. The token list must end in END, since
// peek does not check its index. The list does not change after construction, so references
// returned by peek and take stay valid.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  const Token& peek() const { return tokens_[pos_]; }
  // Does not move past the last token. Once END is reached, further calls keep returning it, so
  // input that stops early leads to an error message and not to a read beyond the list.
  const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool at_word(const char* w) const { return peek().kind == Token::WORD && peek().text == w; }

  // Reads one expression: a word such as "g5" or "12", or a bracketed node whose arguments are
  // read by calling this again. It throws AsmError for anything else.
  std::unique_ptr<Node> expr() {
    const Token& t = take();
    auto node = std::make_unique<Node>();
    if (t.kind == Token::WORD) {
      const std::string& s = t.text;
      // A digit must follow the letter, so "g12" is global 12 while a word such as "gx" falls
      // through to the number case and fails there.
      if ((s[0] == 'g' || s[0] == 'l') && s.size() > 1 && std::isdigit(static_cast<unsigned char>(s[1]))) {
        node->kind = s[0] == 'g' ? 3 : 4;
        node->value = to_word({Token::WORD, s.substr(1), t.line});
        return node;
      }
      if (s[0] == '&' && s.size() > 2 && (s[1] == 'g' || s[1] == 'l')) {
        const int32_t n = to_word({Token::WORD, s.substr(2), t.line});
        node->kind = 1;
        // A global's number is used as it is and a local's is inverted. "&g2" gives 2, "&l2" gives
        // -3 and "&l0" gives -1, so local 0 does not collide with global 0.
        node->value = s[1] == 'g' ? n : ~n;
        return node;
      }
      node->kind = 1;
      node->value = to_word(t);
      return node;
    }
    if (t.kind != Token::OPEN) throw AsmError(t.line, "expression expected, got '" + t.text + "'");
    const Token& head = take();
    if (head.kind != Token::WORD) throw AsmError(head.line, "node name expected");
    const std::string& h = head.text;
    if (h == "raw") {
      while (peek().kind == Token::WORD) node->raw.push_back(to_word(take()));
      expect_close();
      // layout recognises a raw node by its list not being empty, so an empty one would be laid
      // out as an ordinary node of kind 0.
      if (node->raw.empty()) throw AsmError(head.line, "raw node without words");
      return node;
    }
    if (h == "number" || h == "global" || h == "local") {
      // The long form of the short words: "(global 5)" gives the same node as "g5".
      node->kind = h == "number" ? 1 : h == "global" ? 3 : 4;
      node->value = to_word(take());
      expect_close();
      return node;
    }
    if (auto f = flow_ids().find(h); f != flow_ids().end()) {
      node->kind = 2;
      node->value = f->second;
    } else if (auto m = math_ids().find(h); m != math_ids().end()) {
      node->kind = 5;
      node->value = m->second;
    } else if (h == "cmd" || h == "call") {
      node->kind = h == "cmd" ? 6 : 7;
      node->value = to_word(take());
    } else if (h == "node") {
      // Kind and value are taken as given, which allows nodes that the named forms cannot express.
      node->kind = to_word(take());
      node->value = to_word(take());
    } else {
      throw AsmError(head.line, "unknown node '" + h + "'");
    }
    while (peek().kind != Token::CLOSE) {
      // take never passes END, so the end of input has to be caught here. Otherwise expr would
      // report the missing bracket as a missing expression.
      if (peek().kind == Token::END) throw AsmError(peek().line, "missing ')'");
      if (peek().kind == Token::WORD && peek().text[0] == '@') {
        const Token& r = take();
        // "@12" writes 12 into the argument's offset slot and lays out no child. The null keeps
        // args in step with rawoffsets.
        node->args.push_back(nullptr);
        node->rawoffsets.push_back(to_word({Token::WORD, r.text.substr(1), r.line}));
        continue;
      }
      node->args.push_back(expr());
      node->rawoffsets.push_back(-1);
    }
    take();
    if (node->args.size() > 65536) throw AsmError(head.line, "too many arguments");
    return node;
  }

  void expect_close() {
    const Token& t = take();
    if (t.kind != Token::CLOSE) throw AsmError(t.line, "')' expected");
  }

  // Index of the next token. It stays at the END token once it gets there.
  size_t pos_ = 0;
  std::vector<Token> tokens_;
};

// Lays the tree out depth first: a node's words, then its arguments.
int32_t layout(const Node& node, std::vector<int32_t>& code) {
  // The node's position counted in words from the start of the code. It is returned so that the
  // parent can store it in its offset slot.
  const int32_t at = static_cast<int32_t>(code.size());
  if (!node.raw.empty()) {
    code.insert(code.end(), node.raw.begin(), node.raw.end());
    return at;
  }
  code.push_back(node.kind);
  code.push_back(node.value);
  // Leaves are three words long with a zero in third place, and any arguments they were given are
  // not laid out.
  if (node.kind == 1 || node.kind == 3 || node.kind == 4) {
    code.push_back(0);
    return at;
  }
  code.push_back(static_cast<int32_t>(node.args.size()));
  const size_t offsets = code.size();
  // Reserves the offset slots before any child is laid out, since children append behind them. "(+
  // g1 2)" becomes 5 6 2 5 8, then 3 1 0 at word 5 and 1 2 0 at word 8.
  code.resize(code.size() + node.args.size(), 0);
  for (size_t i = 0; i < node.args.size(); ++i) {
    const int32_t child = node.args[i] ? layout(*node.args[i], code) : node.rawoffsets[i];
    // Stored by index after the call has returned, because laying out a child can make the vector
    // move its memory.
    code[offsets + i] = child;
  }
  return at;
}

// Keeps only the low 16 bits, low byte first, so 70000 is written as 4464.
void put16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>((u >> s) & 0xFF));
}
// A write that does not fit in the buffer is dropped. script_block counts on this for headers too
// short to hold the locals field.
void set16(std::vector<uint8_t>& out, size_t at, int32_t v) {
  if (at + 2 > out.size()) return;
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Reads one script after its "script" word: the id, options, one expression, optional word lists,
// then "end". It builds the file bytes as header, code, strings and tail.
Script script_block(Parser& p, int line) {
  Script script;
  script.id = to_word(p.take());
  int32_t locals = 0, format = 1;
  int32_t args = -1;  // -1: not written unless the header holds it (then 0)
  int32_t header = INT32_MIN;  // not given
  int64_t strtable = -1;
  int64_t truncate = -1;
  // Options may come in any order, and a repeated one replaces the earlier value. The first word
  // that is not an option ends the loop and is left for expr, since the body may be a single word.
  while (p.peek().kind == Token::WORD) {
    const std::string key = p.peek().text;
    if (key == "name") {
      p.take();
      const Token& n = p.take();
      // Only the text is used, so a name with blanks can be written as a quoted string.
      script.name = n.text;
    } else if (key == "locals") {
      p.take();
      locals = to_word(p.take());
    } else if (key == "args") {
      p.take();
      args = to_word(p.take());
    } else if (key == "format") {
      p.take();
      format = to_word(p.take());
    } else if (key == "header") {
      p.take();
      header = to_word(p.take());
    } else if (key == "strtable") {
      p.take();
      strtable = to_word(p.take());
    } else if (key == "ext") {
      p.take();
      script.ext = p.take().text;
    } else {
      break;
    }
  }
  if (header == INT32_MIN) header = 12;
  // A format of 0 or below stores the body in 16-bit words, where larger values lose their high
  // bits. Other formats use 32-bit words.
  const int32_t wordsize = format <= 0 ? 2 : 4;
  auto root = p.expr();
  std::vector<int32_t> code;
  layout(*root, code);
  std::vector<int32_t> strings, tail;
  for (;;) {
    // The lists may come in either order and may repeat, in which case their words are appended.
    // Each list ends at the next of these keywords.
    if (p.at_word("strings")) {
      p.take();
      while (p.peek().kind == Token::WORD && p.peek().text != "end" && p.peek().text != "tail" &&
             p.peek().text != "truncate")
        strings.push_back(to_word(p.take()));
    } else if (p.at_word("tail")) {
      p.take();
      while (p.peek().kind == Token::WORD && p.peek().text != "end" && p.peek().text != "strings" &&
             p.peek().text != "truncate")
        tail.push_back(to_word(p.take()));
    } else if (p.at_word("truncate")) {
      p.take();
      truncate = to_word(p.take());
    } else {
      break;
    }
  }
  if (!p.at_word("end")) throw AsmError(p.peek().line, "'end' expected after script " + std::to_string(script.id));
  p.take();
  // A byte offset from the start of the file. With a 12-byte header and 11 code words of 4 bytes
  // it is 12 + 44 = 56. It has to be worked out before the strings are appended to code.
  if (strtable < 0 && !strings.empty()) strtable = header + static_cast<int64_t>(code.size()) * wordsize;

  std::vector<uint8_t>& out = script.bytes;
  // The header length word is always written, even when it names less.
  out.assign(static_cast<size_t>(header > 2 ? header : 2), 0);
  set16(out, 0, header);
  set16(out, 2, locals);
  // Each field is written only if the header is long enough to hold it. set16 cannot decide this,
  // as it checks the buffer and not the meaning of the header length.
  if (header >= 6) set16(out, 4, args < 0 ? 0 : args);
  if (header >= 8) set16(out, 6, format);
  if (header >= 12) {
    // The offset takes four bytes in a header of 12 or more. A header of 10 or 11 has room for
    // two, which the branch below fills.
    const uint32_t offset = static_cast<uint32_t>(strtable < 0 ? 0 : strtable);
    for (int b = 0; b < 4; ++b) out[8 + b] = static_cast<uint8_t>((offset >> (8 * b)) & 0xFF);
  } else if (header == 10 || header == 11) {
    set16(out, 8, static_cast<int32_t>(strtable < 0 ? 0 : strtable));
  }
  code.insert(code.end(), strings.begin(), strings.end());
  // Copied between the two inserts, so script.code includes the strings while the tail words
  // appear only in the bytes.
  script.code = code;
  code.insert(code.end(), tail.begin(), tail.end());
  for (int32_t w : code) wordsize == 2 ? put16(out, w) : put32(out, w);
  // Applied last, to the finished bytes, so it can cut into the strings, the code or even the
  // header. It never makes the file longer.
  if (truncate >= 0 && static_cast<size_t>(truncate) < out.size()) out.resize(static_cast<size_t>(truncate));
  (void)line;
  return script;
}

// A name record: word0, the name's length, then the name one byte each
// (two characters per word, low byte first) in the 36 bytes that remain.
void put_name_record(std::vector<uint8_t>& out, int32_t word0, const std::string& name, int32_t maxlen) {
  // maxlen must not exceed 36, because the record has 40 bytes and the name starts at byte 4. The
  // stored length is that of the shortened name.
  const std::string cut = name.substr(0, static_cast<size_t>(maxlen));
  std::vector<uint8_t> record(40, 0);
  set16(record, 0, word0);
  set16(record, 2, static_cast<int32_t>(cut.size()));
  for (size_t i = 0; i < cut.size(); ++i) record[4 + i] = static_cast<uint8_t>(cut[i]);
  out.insert(out.end(), record.begin(), record.end());
}

}  // namespace

// Stops at the first error. Scripts and lookups read before it stay in the result, so callers have
// to check ok before using them.
Assembly assemble(std::string_view source) {
  Assembly result;
  try {
    Parser p(tokenize(source));
    while (p.peek().kind != Token::END) {
      const Token& t = p.take();
      if (t.kind == Token::WORD && t.text == "script") {
        result.scripts.push_back(script_block(p, t.line));
      } else if (t.kind == Token::WORD && t.text == "lookup") {
        LookupEntry entry;
        entry.set = to_word(p.take());
        entry.record = to_word(p.take());
        entry.target = to_word(p.take());
        entry.name = p.take().text;
        // Records are placed by number, so this also bounds the table: 16384 records of 40 bytes
        // make 655360 bytes at most.
        if (entry.record < 0 || entry.record > 16383) throw AsmError(t.line, "lookup record out of range");
        result.lookups.push_back(entry);
      } else {
        throw AsmError(t.line, "'script' or 'lookup' expected, got '" + t.text + "'");
      }
    }
    result.ok = true;
  } catch (const AsmError& e) {
    result.ok = false;
    result.error = "line " + std::to_string(e.line) + ": " + e.what();
  }
  return result;
}

// Scripts without a name are left out. If none has a name the result is empty, and
// write_script_files then writes no list.
std::vector<uint8_t> plotscr_list(const std::vector<Script>& scripts) {
  std::vector<uint8_t> out;
  // A record holds 36 name bytes after its two words.
  for (const Script& s : scripts)
    if (!s.name.empty()) put_name_record(out, s.id, s.name, 36);
  return out;
}

// Builds the table of one set, ignoring entries of other sets. Record numbers that no entry uses
// stay zero, and of two entries with the same number the later one wins.
std::vector<uint8_t> lookup_table(const std::vector<LookupEntry>& entries, int32_t set) {
  std::vector<uint8_t> out;
  for (const LookupEntry& e : entries) {
    if (e.set != set) continue;
    const size_t at = static_cast<size_t>(e.record) * 40;
    // Only ever grows, since entries may come in any order. Record 2 starts at byte 80 and needs a
    // table of 120 bytes.
    if (out.size() < at + 40) out.resize(at + 40, 0);
    std::vector<uint8_t> record;
    put_name_record(record, e.target, e.name, 36);
    std::copy(record.begin(), record.end(), out.begin() + static_cast<long>(at));
  }
  return out;
}

// Each lump is its name, a NUL, four size bytes and the data. The size is stored high word first
// with the low byte first in each word, so 258 becomes 00 00 02 01.
std::vector<uint8_t> lump_archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& lumps) {
  std::vector<uint8_t> out;
  for (const auto& [name, data] : lumps) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    const uint32_t n = static_cast<uint32_t>(data.size());
    out.push_back(static_cast<uint8_t>((n >> 16) & 0xFF));
    out.push_back(static_cast<uint8_t>((n >> 24) & 0xFF));
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

// Holds only the compiled scripts, named like the files that write_script_files creates. The name
// list and lookup tables are not included.
std::vector<uint8_t> ksp_archive(const Assembly& assembly) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> lumps;
  for (const Script& s : assembly.scripts) lumps.emplace_back(std::to_string(s.id) + "." + s.ext, s.bytes);
  return lump_archive(lumps);
}

// Replaces an existing file. The folder has to exist already, since opening a stream does not
// create it.
bool write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Stops at the first file that cannot be written and leaves those written before it in place.
// error may be null if the caller does not want the message.
bool write_script_files(const Assembly& assembly, const std::filesystem::path& folder, std::string* error) {
  auto fail = [&](const std::filesystem::path& f) {
    if (error) *error = "cannot write " + f.string();
    return false;
  };
  for (const Script& s : assembly.scripts) {
    const auto file = folder / (std::to_string(s.id) + "." + s.ext);
    if (!write_bytes(file, s.bytes)) return fail(file);
  }
  std::vector<uint8_t> names = plotscr_list(assembly.scripts);
  if (!names.empty() && !write_bytes(folder / "plotscr.lst", names)) return fail(folder / "plotscr.lst");
  // Collects each set number once, so that a set with many entries still gives a single file.
  std::map<int32_t, bool> sets;
  for (const LookupEntry& e : assembly.lookups) sets[e.set] = true;
  for (const auto& [set, unused] : sets) {
    const auto file = folder / ("lookup" + std::to_string(set) + ".bin");
    if (!write_bytes(file, lookup_table(assembly.lookups, set))) return fail(file);
  }
  return true;
}

}  // namespace scriptasm
