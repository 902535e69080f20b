// Strict, one-pass JSON reading and writing of the launcher's records.
//
// Each record type describes its fields once, in declared order, in a RecordDesc table; that
// table drives the object and array forms of the reader and the compact and indented writers.
// The reader works straight on the input text (no document tree), refuses with fixed message
// texts followed by " at line L column C", and never throws.
//
// Positions: a refusal names the place just after the last byte the reader took, counting the
// byte that showed the fault (the offending byte itself, the last byte of an offending scalar
// value, the opening bracket of an offending array or object, the closing quote of a repeated
// key, the closing brace or bracket for a missing field). Lines count from 1, columns are bytes
// on that line; at the end of the input the column is the length of the last line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran::strict_json {

// Text mode trusts the input to be UTF-8 (the caller read it as text); bytes mode checks every
// string and refuses invalid UTF-8 with "invalid unicode code point".
enum class Input { text, bytes };

enum class Style { compact, indented };

class Reader {
  public:
    Reader(std::string_view input, Input mode) : in_(input), check_utf8_(mode == Input::bytes) {}

    // Skips white space; the next byte, or -1 at the end of the input.
    int peek();
    // The message with its position suffix, once a read has failed.
    std::string error_text() const;
    const std::string& error_message() const { return error_; }

    // Refusals. `end` is the offset just past the last byte taken.
    bool fail(std::string message, std::size_t end);
    bool fail_at_next(std::string message) { return fail(std::move(message), pos_ + 1); }
    bool fail_at_end(std::string message) { return fail(std::move(message), in_.size()); }
    // Refuses the value at the current position: "invalid type: <found>, expected <expected>".
    bool invalid_type(std::string_view expected);

    // Typed values; each refuses any other kind of value with the wrong-kind refusal.
    bool read_string(std::string& out);
    bool read_bool(bool& out);
    bool read_unsigned(std::uint64_t max, std::string_view type_name, std::uint64_t& out);
    bool read_null();  // the current value is `null`
    bool skip_value();
    // After the document's value only white space may follow.
    bool finish();

    // Containers. `open` takes '[' or '{' and counts one nesting level.
    enum class Step { item, end, error };
    bool open();
    Step next_element(bool& first);
    // Yields the next key (unescaped; valid until the next key is read). Call colon() next.
    Step next_key(bool& first, std::string_view& key);
    bool colon();
    std::size_t key_end() const { return key_end_; }
    std::size_t offset() const { return pos_; }

  private:
    Step next_item(bool& first, char close, const char* eof_text, const char* expected_text);
    bool parse_string(std::string* out);
    bool parse_literal(std::string_view word);
    struct Number {
        std::string_view text;
        bool integer = true;
        bool negative = false;
    };
    bool parse_number(Number& number);
    bool parse_hex4(unsigned& value);
    bool check_utf8_sequence();

    std::string_view in_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool check_utf8_;
    std::size_t key_end_ = 0;
    std::string key_buffer_;
    std::string error_;
    std::size_t error_end_ = 0;
};

class Writer {
  public:
    Writer(std::string& out, Style style) : out_(out), style_(style) {}

    void open(char bracket);
    void close(char bracket, bool empty);
    // Starts a member of the object being written (comma, line break, key and colon).
    void key(bool& first, std::string_view name);
    // Starts an element of the array being written.
    void element(bool& first);
    void string(std::string_view text);
    void raw(std::string_view text) { out_ += text; }
    void unsigned_number(std::uint64_t value);
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void null() { out_ += "null"; }

  private:
    void line_break();
    std::string& out_;
    Style style_;
    int depth_ = 0;
};

// One field of a record, in declared order.
struct FieldDesc {
    std::string_view key;
    bool required;         // object form: a missing key refuses the record
    bool may_be_left_off;  // array form: the field may be missing at the end of the array
    bool (*read)(Reader&, void* record);
    void (*write)(Writer&, const void* record);
    bool (*present)(const void* record);  // false for an absent optional value
};

struct RecordDesc {
    std::string_view name;                // "ServerConfig"
    std::string_view length_expectation;  // "struct ServerConfig with 4 elements"
    std::span<const FieldDesc> fields;
    bool omit_absent = false;  // the writers leave absent optional values out
};

bool read_record(Reader& reader, const RecordDesc& desc, void* record);
void write_record(Writer& writer, const RecordDesc& desc, const void* record);

// A record type names its table through `record_desc(const T*)`, found by argument lookup.
template <class T>
concept Record = requires(const T* p) {
    { record_desc(p) } -> std::same_as<const RecordDesc&>;
};

// Value readers, one per field kind.
inline bool read_value(Reader& r, std::string& v) {
    return r.read_string(v);
}
inline bool read_value(Reader& r, bool& v) {
    return r.read_bool(v);
}
inline bool read_value(Reader& r, std::uint32_t& v) {
    std::uint64_t n = 0;
    if (!r.read_unsigned(UINT32_MAX, "u32", n)) {
        return false;
    }
    v = static_cast<std::uint32_t>(n);
    return true;
}
inline bool read_value(Reader& r, std::uint16_t& v) {
    std::uint64_t n = 0;
    if (!r.read_unsigned(UINT16_MAX, "u16", n)) {
        return false;
    }
    v = static_cast<std::uint16_t>(n);
    return true;
}
template <Record T>
bool read_value(Reader& r, T& v) {
    return read_record(r, record_desc(static_cast<const T*>(nullptr)), &v);
}
template <class T>
bool read_value(Reader& r, std::optional<T>& v) {
    if (r.peek() == 'n') {
        v.reset();
        return r.read_null();
    }
    v.emplace();
    if (!read_value(r, *v)) {
        v.reset();
        return false;
    }
    return true;
}
template <class T>
bool read_value(Reader& r, std::vector<T>& v) {
    v.clear();
    int c = r.peek();
    if (c < 0) {
        return r.fail_at_end("EOF while parsing a value");
    }
    if (c != '[') {
        return r.invalid_type("a sequence");
    }
    if (!r.open()) {
        return false;
    }
    bool first = true;
    for (;;) {
        switch (r.next_element(first)) {
            case Reader::Step::error:
                return false;
            case Reader::Step::end:
                return true;
            case Reader::Step::item:
                if (!read_value(r, v.emplace_back())) {
                    return false;
                }
        }
    }
}

// Value writers.
inline void write_value(Writer& w, const std::string& v) {
    w.string(v);
}
inline void write_value(Writer& w, bool v) {
    w.boolean(v);
}
inline void write_value(Writer& w, std::uint32_t v) {
    w.unsigned_number(v);
}
inline void write_value(Writer& w, std::uint16_t v) {
    w.unsigned_number(v);
}
template <Record T>
void write_value(Writer& w, const T& v) {
    write_record(w, record_desc(static_cast<const T*>(nullptr)), &v);
}
template <class T>
void write_value(Writer& w, const std::optional<T>& v) {
    if (v) {
        write_value(w, *v);
    } else {
        w.null();
    }
}
template <class T>
void write_value(Writer& w, const std::vector<T>& v) {
    w.open('[');
    bool first = true;
    for (const auto& item : v) {
        w.element(first);
        write_value(w, item);
    }
    w.close(']', v.empty());
}

namespace detail {
template <class C, class M>
C class_of(M C::*);
template <class T>
constexpr bool is_optional = false;
template <class T>
constexpr bool is_optional<std::optional<T>> = true;
}  // namespace detail

enum class Rule {
    required,    // object form: refused when missing; array form: may not be left off
    positional,  // object form: default when missing; array form: may not be left off
    optional,    // default when missing in either form
};

// The descriptor of the field `Member` under the JSON key `key`.
template <auto Member>
constexpr FieldDesc field(std::string_view key, Rule rule = Rule::optional) {
    using C = decltype(detail::class_of(Member));
    using M = std::remove_cvref_t<decltype(std::declval<C&>().*Member)>;
    return FieldDesc{
        key,
        rule == Rule::required,
        rule == Rule::optional,
        [](Reader& r, void* rec) { return read_value(r, static_cast<C*>(rec)->*Member); },
        [](Writer& w, const void* rec) { write_value(w, static_cast<const C*>(rec)->*Member); },
        [](const void* rec) {
            if constexpr (detail::is_optional<M>) {
                return (static_cast<const C*>(rec)->*Member).has_value();
            } else {
                return true;
            }
        },
    };
}

// Reads one whole document holding a record.
template <Record T>
Result<T> parse_document(std::string_view input, Input mode) {
    Reader reader(input, mode);
    T value{};
    if (!read_value(reader, value) || !reader.finish()) {
        return fail(reader.error_text());
    }
    return value;
}

// Writes a record as a whole document in the given style.
template <Record T>
std::string write_document(const T& value, Style style) {
    std::string out;
    Writer writer(out, style);
    write_value(writer, value);
    return out;
}

// True when the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace kelvaran::strict_json
