/*
 * Reads and writes the model records' JSON, using one descriptor table per record. The Reader
 * walks a view of the input, skips whitespace only inside peek and counts open containers against
 * a limit. On a refusal it keeps a message and an end offset, which error_text turns into a line
 * and column. A record is read from an object, with keys matched against its table, or from an
 * array of its fields in table order. The Writer appends to a string, compact or indented; each
 * container takes open, then one element or key call per item sharing a `first` flag, then close.
 */
#include "models/strict_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "utils/hex_digit.hpp"

namespace kelvaran::strict_json {
namespace {

// open refuses a further array or object once this many are open.
constexpr int max_depth = 127;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Encodes a code point as one to four UTF-8 bytes, so 0xE9 gives 0xC3 0xA9. The string reader
// passes only values up to 0x10FFFF and never a surrogate half.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not valid.
std::size_t utf8_sequence_length(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return i < s.size() && b(i) >= lo && b(i) <= hi;
    };
    unsigned lead = b(0);
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2. Stray
    // continuation bytes 0x80-0xBF are refused as leads.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 the second byte must be at least 0xA0, which rules out overlong forms. After
        // 0xED it must be at most 0x9F, which rules out surrogates, so the bytes ED A0 80 are
        // refused.
        unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned hi = lead == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After 0xF0 the second byte starts at 0x90, and after 0xF4 it stops at 0x8F, which keeps
        // code points at or below 0x10FFFF. Leads above 0xF4 are refused.
        unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
        unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// The value met, as a refusal names it: the decoded text in double quotes.
std::string describe_string(std::string_view text) {
    std::string out = "string \"";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// A floating-point value as a refusal names it: the shortest decimal that reads back as the
// same double, in plain notation, with ".0" when it has no fraction (25565.0, 25000.0, 0.5).
std::string describe_float(double value) {
    char buf[400];
    // Without a precision, to_chars gives the shortest digits that read back exactly. Fixed format
    // keeps exponents out, so 2.5e4 prints as 25000 and then gets ".0". Even the longest doubles,
    // a few hundred characters, fit the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, res.ptr);
    if (out.find('.') == std::string::npos) {
        out += ".0";
    }
    return "floating point `" + out + "`";
}

// Reads the value of a JSON number token that has a fraction or an exponent. Refuses only
// when it lies beyond the range of a double; a value too small to represent is zero.
std::optional<double> number_value(std::string_view text) {
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc()) {
        return value;
    }
    // Out of range: decide between overflow and underflow from the decimal exponent.
    bool negative = !text.empty() && text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    long magnitude = 0;
    bool seen_nonzero = false;
    long leading_zeros = 0;
    // Counts integer digits from the first non-zero one. When the integer part is all zeros, the
    // loop below counts the zeros that lead the fraction instead.
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (text[i] != '0' || seen_nonzero) {
            seen_nonzero = true;
            ++magnitude;
        }
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            if (!seen_nonzero) {
                if (text[i] == '0') {
                    ++leading_zeros;
                } else {
                    seen_nonzero = true;
                }
            }
        }
    }
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // The exponent stops growing at 100000, far beyond any double's range, so a huge
            // exponent cannot overflow the long.
            if (exponent < 100000) {
                exponent = exponent * 10 + (text[i] - '0');
            }
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    // This is the decimal position of the first non-zero digit. "1e400" gives 1 + 400 = 401 and is
    // refused as too large. "0.001e-400" gives -2 - 400 = -402 and reads as zero, and "-1e-400"
    // keeps its sign as -0.0.
    long decimal_exponent = (magnitude > 0 ? magnitude : -leading_zeros) + exponent;
    if (seen_nonzero && decimal_exponent > 0) {
        return std::nullopt;
    }
    return negative ? -0.0 : 0.0;
}

}  // namespace

// Walks whole sequences from the start; an empty text is valid.
bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence_length(text.substr(i));
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// Whitespace is consumed for good, so after peek the position is at the next token. The byte is
// returned as 0-255, so -1 can mean the end of input.
int Reader::peek() {
    while (pos_ < in_.size() && is_space(in_[pos_])) {
        ++pos_;
    }
    return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1;
}

// Stores the message and an end offset limited to the input length, then returns false so callers
// can end with `return fail(...)`. A later call replaces both.
bool Reader::fail(std::string message, std::size_t end) {
    error_ = std::move(message);
    error_end_ = end > in_.size() ? in_.size() : end;
    return false;
}

std::string Reader::error_text() const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < error_end_; ++i) {
        if (in_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return error_ + " at line " + std::to_string(line) + " column " +
           std::to_string(error_end_ - line_start);
}

// Reads exactly four hex digits, most significant first, so "00e9" gives 0xE9. Running out of
// input and a non-hex byte get different refusals.
bool Reader::parse_hex4(unsigned& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= in_.size()) {
            return fail_at_end("EOF while parsing a string");
        }
        int d = hex_digit_value(in_[pos_]);
        if (d < 0) {
            return fail_at_next("invalid escape");
        }
        value = value * 16 + static_cast<unsigned>(d);
        ++pos_;
    }
    return true;
}

bool Reader::check_utf8_sequence() {
    std::size_t n = utf8_sequence_length(in_.substr(pos_));
    if (n == 0) {
        return fail_at_next("invalid unicode code point");
    }
    pos_ += n;
    return true;
}

// At the opening quote. With `out` null the string is only checked.
bool Reader::parse_string(std::string* out) {
    ++pos_;
    for (;;) {
        // Copies each run of plain bytes in one append, then deals with the byte that stopped the
        // run. Bytes from 0x80 up are checked as UTF-8 only when check_utf8_ is set; otherwise
        // they are kept as they are.
        std::size_t run = pos_;
        while (pos_ < in_.size()) {
            auto c = static_cast<unsigned char>(in_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) {
                break;
            }
            if (c >= 0x80 && check_utf8_) {
                if (!check_utf8_sequence()) {
                    return false;
                }
            } else {
                ++pos_;
            }
        }
        // The run is appended before the stopping byte is examined, so on a refusal `out` already
        // holds the text before that byte.
        if (out) {
            out->append(in_.data() + run, pos_ - run);
        }
        if (pos_ >= in_.size()) {
            return fail_at_end("EOF while parsing a string");
        }
        char c = in_[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c != '\\') {
            return fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
        }
        ++pos_;
        if (pos_ >= in_.size()) {
            return fail_at_end("EOF while parsing a string");
        }
        char e = in_[pos_];
        char decoded = 0;
        switch (e) {
            case '"':
                decoded = '"';
                break;
            case '\\':
                decoded = '\\';
                break;
            case '/':
                decoded = '/';
                break;
            case 'b':
                decoded = '\b';
                break;
            case 'f':
                decoded = '\f';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 't':
                decoded = '\t';
                break;
            case 'u': {
                ++pos_;
                unsigned cp = 0;
                if (!parse_hex4(cp)) {
                    return false;
                }
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail(std::string("invalid unicode code point"), pos_);
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ + 1 >= in_.size() || in_[pos_] != '\\' || in_[pos_ + 1] != 'u') {
                        return fail(std::string("lone leading surrogate in hex escape"), pos_);
                    }
                    pos_ += 2;
                    unsigned low = 0;
                    if (!parse_hex4(low)) {
                        return false;
                    }
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return fail(std::string("invalid unicode code point"), pos_);
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) {
                    append_utf8(*out, cp);
                }
                // parse_hex4 has already moved past the digits, so the step below for one-letter
                // escapes is skipped.
                continue;
            }
            default:
                return fail_at_next("invalid escape");
        }
        ++pos_;
        if (out) {
            *out += decoded;
        }
    }
}

// Matches the word byte by byte and does not look at what follows, so in "truex" the x is left for
// the next step to refuse.
bool Reader::parse_literal(std::string_view word) {
    for (char expected : word) {
        if (pos_ >= in_.size()) {
            return fail_at_end("EOF while parsing a value");
        }
        if (in_[pos_] != expected) {
            return fail_at_next("expected ident");
        }
        ++pos_;
    }
    return true;
}

// Checks the JSON number grammar and keeps the token as a view of the input. A number is an
// optional minus, then a lone 0 or digits, then an optional fraction and exponent, each of which
// needs at least one digit. "01", "1." and "1e" are refused. The caller must already have seen a
// '-' or a digit at the position.
bool Reader::parse_number(Number& number) {
    std::size_t start = pos_;
    auto digits = [&]() {
        if (pos_ >= in_.size()) {
            return fail_at_end("EOF while parsing a value");
        }
        if (!is_digit(in_[pos_])) {
            return fail_at_next("invalid number");
        }
        while (pos_ < in_.size() && is_digit(in_[pos_])) {
            ++pos_;
        }
        return true;
    };
    number = Number{};
    if (in_[pos_] == '-') {
        number.negative = true;
        ++pos_;
    }
    if (pos_ < in_.size() && in_[pos_] == '0') {
        ++pos_;
        if (pos_ < in_.size() && is_digit(in_[pos_])) {
            return fail_at_next("invalid number");
        }
    } else if (!digits()) {
        return false;
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
        number.integer = false;
        ++pos_;
        if (!digits()) {
            return false;
        }
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
        number.integer = false;
        ++pos_;
        if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) {
            ++pos_;
        }
        if (!digits()) {
            return false;
        }
    }
    number.text = in_.substr(start, pos_ - start);
    return true;
}

// Consumes the first token of the value found, which for an array or object is only the bracket,
// and fails with the end just past it. Where a boolean was expected, "yes" gives: invalid type:
// string "yes", expected a boolean.
bool Reader::invalid_type(std::string_view expected) {
    int c = peek();
    if (c < 0) {
        return fail_at_end("EOF while parsing a value");
    }
    std::string found;
    switch (c) {
        case 'n':
            if (!parse_literal("null")) {
                return false;
            }
            found = "null";
            break;
        case 't':
            if (!parse_literal("true")) {
                return false;
            }
            found = "boolean `true`";
            break;
        case 'f':
            if (!parse_literal("false")) {
                return false;
            }
            found = "boolean `false`";
            break;
        case '"': {
            std::string text;
            if (!parse_string(&text)) {
                return false;
            }
            found = describe_string(text);
            break;
        }
        case '[':
            ++pos_;
            found = "sequence";
            break;
        case '{':
            ++pos_;
            found = "map";
            break;
        default: {
            if (c != '-' && !is_digit(static_cast<char>(c))) {
                return fail_at_next("expected value");
            }
            Number number;
            if (!parse_number(number)) {
                return false;
            }
            if (number.integer) {
                found = "integer `" + std::string(number.text) + "`";
            } else {
                auto value = number_value(number.text);
                if (!value) {
                    return fail(std::string("number out of range"), pos_);
                }
                found = describe_float(*value);
            }
        }
    }
    return fail("invalid type: " + found + ", expected " + std::string(expected), pos_);
}

bool Reader::read_string(std::string& out) {
    int c = peek();
    if (c < 0) {
        return fail_at_end("EOF while parsing a value");
    }
    if (c != '"') {
        return invalid_type("a string");
    }
    out.clear();
    return parse_string(&out);
}

// out is assigned before the literal is checked, so it can change even when false is returned.
bool Reader::read_bool(bool& out) {
    int c = peek();
    if (c < 0) {
        return fail_at_end("EOF while parsing a value");
    }
    if (c == 't') {
        out = true;
        return parse_literal("true");
    }
    if (c == 'f') {
        out = false;
        return parse_literal("false");
    }
    return invalid_type("a boolean");
}

// Accepts a non-negative integer token up to `max`, so one function serves every unsigned width.
bool Reader::read_unsigned(std::uint64_t max, std::string_view type_name, std::uint64_t& out) {
    int c = peek();
    if (c < 0) {
        return fail_at_end("EOF while parsing a value");
    }
    if (c != '-' && !is_digit(static_cast<char>(c))) {
        return invalid_type(type_name);
    }
    std::size_t start = pos_;
    Number number;
    if (!parse_number(number)) {
        return false;
    }
    if (!number.integer) {
        // A fraction or exponent makes the number a float, even 25565.0 or 1e3. The position is
        // rewound so that invalid_type reads the token again and names it, for example floating
        // point `1000.0`.
        pos_ = start;
        return invalid_type(type_name);
    }
    std::uint64_t value = 0;
    // Twenty digits hold every uint64 value, so longer tokens are refused without conversion.
    // from_chars reports 20-digit values above the maximum as out of range. Any negative, -0
    // included, gets the invalid value message.
    bool in_range = !number.negative && number.text.size() <= 20;
    if (in_range) {
        auto res =
            std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
        in_range = res.ec == std::errc() && value <= max;
    }
    if (!in_range) {
        return fail("invalid value: integer `" + std::string(number.text) + "`, expected " +
                        std::string(type_name),
                    pos_);
    }
    out = value;
    return true;
}

// Only the literal null passes. Any other value is refused as an unexpected word, not as an
// invalid type.
bool Reader::read_null() {
    peek();
    return parse_literal("null");
}

bool Reader::finish() {
    if (peek() >= 0) {
        return fail_at_next("trailing characters");
    }
    return true;
}

// Called at the opening bracket. The depth drops again only when next_item meets the closing
// bracket.
bool Reader::open() {
    if (depth_ >= max_depth) {
        return fail_at_next("recursion limit exceeded");
    }
    ++depth_;
    ++pos_;
    return true;
}

// What comes before the next item of a list or object: its closing bracket (the end), or for
// every item but the first a comma that is neither the last byte nor followed by the bracket.
Reader::Step Reader::next_item(bool& first, char close, const char* eof_text,
                               const char* expected_text) {
    int c = peek();
    if (c < 0) {
        fail_at_end(eof_text);
        return Step::error;
    }
    if (c == close) {
        ++pos_;
        --depth_;
        return Step::end;
    }
    // Every item after the first needs a comma: "[1 2]" fails with expected `,` or `]`, and "[1,]"
    // fails with trailing comma. A leading comma, as in "[,1]", is left for the item's reader to
    // refuse.
    if (!first) {
        if (c != ',') {
            fail_at_next(expected_text);
            return Step::error;
        }
        ++pos_;
        c = peek();
        if (c < 0) {
            fail_at_end("EOF while parsing a value");
            return Step::error;
        }
        if (c == close) {
            fail_at_next("trailing comma");
            return Step::error;
        }
    }
    first = false;
    return Step::item;
}

Reader::Step Reader::next_element(bool& first) {
    return next_item(first, ']', "EOF while parsing a list", "expected `,` or `]`");
}

Reader::Step Reader::next_key(bool& first, std::string_view& key) {
    const Step step = next_item(first, '}', "EOF while parsing an object", "expected `,` or `}`");
    if (step != Step::item) {
        return step;
    }
    if (peek() != '"') {
        fail_at_next("key must be a string");
        return Step::error;
    }
    // Fast path: a key without escapes is a slice of the input.
    std::size_t start = pos_ + 1;
    // Looks for a closing quote with no escape or control byte before it, and no non-ASCII byte
    // when UTF-8 is being checked.
    std::size_t end = start;
    while (end < in_.size()) {
        auto b = static_cast<unsigned char>(in_[end]);
        if (b == '"' || b == '\\' || b < 0x20 || (b >= 0x80 && check_utf8_)) {
            break;
        }
        ++end;
    }
    // A plain key is a view of the input. Any other key is decoded into key_buffer_, which the
    // next key overwrites, so a key stays valid only until the next call. key_end_ holds the
    // offset after the closing quote and is used when a duplicate field is refused.
    if (end < in_.size() && in_[end] == '"') {
        key = in_.substr(start, end - start);
        pos_ = end + 1;
    } else {
        key_buffer_.clear();
        if (!parse_string(&key_buffer_)) {
            return Step::error;
        }
        key = key_buffer_;
    }
    key_end_ = pos_;
    return Step::item;
}

bool Reader::colon() {
    int c = peek();
    if (c < 0) {
        return fail_at_end("EOF while parsing an object");
    }
    if (c != ':') {
        return fail_at_next("expected `:`");
    }
    ++pos_;
    return true;
}

// Checks a whole value with the reading rules, including strings, UTF-8 when enabled and the depth
// limit, but keeps nothing. Numbers are checked only for syntax, so 1e400 under an unknown key
// passes.
bool Reader::skip_value() {
    int c = peek();
    if (c < 0) {
        return fail_at_end("EOF while parsing a value");
    }
    switch (c) {
        case '"':
            return parse_string(nullptr);
        case 't':
            return parse_literal("true");
        case 'f':
            return parse_literal("false");
        case 'n':
            return parse_literal("null");
        case '[': {
            if (!open()) {
                return false;
            }
            bool first = true;
            for (;;) {
                Step step = next_element(first);
                if (step == Step::error) {
                    return false;
                }
                if (step == Step::end) {
                    return true;
                }
                if (!skip_value()) {
                    return false;
                }
            }
        }
        case '{': {
            if (!open()) {
                return false;
            }
            bool first = true;
            std::string_view key;
            for (;;) {
                Step step = next_key(first, key);
                if (step == Step::error) {
                    return false;
                }
                if (step == Step::end) {
                    return true;
                }
                if (!colon() || !skip_value()) {
                    return false;
                }
            }
        }
        default: {
            if (c != '-' && !is_digit(static_cast<char>(c))) {
                return fail_at_next("expected value");
            }
            Number number;
            return parse_number(number);
        }
    }
}

namespace {

// Linear search with an exact byte comparison; returns the table index or -1.
int find_field(const RecordDesc& desc, std::string_view key) {
    const auto& fields = desc.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key.size() == key.size() && fields[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool read_object_form(Reader& r, const RecordDesc& desc, void* record) {
    if (!r.open()) {
        return false;
    }
    // Records have at most 64 fields (checked where each table is declared).
    std::uint64_t seen = 0;
    bool first = true;
    std::string_view key;
    for (;;) {
        Reader::Step step = r.next_key(first, key);
        if (step == Reader::Step::error) {
            return false;
        }
        if (step == Reader::Step::end) {
            break;
        }
        int index = find_field(desc, key);
        // Unknown keys are skipped together with their values, and a repeated unknown key is
        // skipped each time.
        if (index < 0) {
            if (!r.colon() || !r.skip_value()) {
                return false;
            }
            continue;
        }
        // A second sight of a known key is refused at the end of that key, even when the value is
        // the same.
        std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) {
            return r.fail("duplicate field `" + std::string(key) + "`", r.key_end());
        }
        seen |= bit;
        if (!r.colon() || !desc.fields[index].read(r, record)) {
            return false;
        }
    }
    // Required fields are checked only after the closing brace, so the refusal points past it.
    // Fields missing from the object are left untouched and keep whatever the record held.
    for (std::size_t i = 0; i < desc.fields.size(); ++i) {
        if (desc.fields[i].required && !(seen & (std::uint64_t{1} << i))) {
            return r.fail("missing field `" + std::string(desc.fields[i].key) + "`", r.offset());
        }
    }
    return true;
}

bool read_array_form(Reader& r, const RecordDesc& desc, void* record) {
    if (!r.open()) {
        return false;
    }
    bool first = true;
    const auto& fields = desc.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Reader::Step step = r.next_element(first);
        if (step == Reader::Step::error) {
            return false;
        }
        if (step == Reader::Step::end) {
            // A short array passes only when every remaining field may be left off. Otherwise the
            // first field that may not is named by its index. For example, one element against a
            // three-field table whose second field may not be left off gives invalid length 1,
            // followed by the table's length text.
            for (std::size_t j = i; j < fields.size(); ++j) {
                if (!fields[j].may_be_left_off) {
                    return r.fail("invalid length " + std::to_string(j) + ", expected " +
                                      std::string(desc.length_expectation),
                                  r.offset());
                }
            }
            return true;
        }
        if (!fields[i].read(r, record)) {
            return false;
        }
    }
    // After the last field the array must close; one more element is refused as trailing
    // characters.
    Reader::Step step = r.next_element(first);
    if (step == Reader::Step::error) {
        return false;
    }
    if (step == Reader::Step::item) {
        return r.fail_at_next("trailing characters");
    }
    return true;
}

}  // namespace

// The first byte chooses the form. Any other value is refused by name, so 5 gives: invalid type:
// integer `5`, expected struct ServerConfig.
bool read_record(Reader& r, const RecordDesc& desc, void* record) {
    int c = r.peek();
    if (c < 0) {
        return r.fail_at_end("EOF while parsing a value");
    }
    if (c == '{') {
        return read_object_form(r, desc, record);
    }
    if (c == '[') {
        return read_array_form(r, desc, record);
    }
    return r.invalid_type("struct " + std::string(desc.name));
}

// Always writes the object form, with fields in table order. With omit_absent, a field whose
// presence test fails is skipped. close receives `first`, so an object with no written fields
// prints as {} even in indented style.
void write_record(Writer& w, const RecordDesc& desc, const void* record) {
    w.open('{');
    bool first = true;
    for (const auto& f : desc.fields) {
        if (desc.omit_absent && !f.present(record)) {
            continue;
        }
        w.key(first, f.key);
        f.write(w, record);
    }
    w.close('}', first);
}

void Writer::line_break() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void Writer::open(char bracket) {
    out_ += bracket;
    ++depth_;
}

void Writer::close(char bracket, bool empty) {
    // The depth drops before the line break, so the closing bracket lines up with the line that
    // opened the container.
    --depth_;
    if (!empty && style_ == Style::indented) {
        line_break();
    }
    out_ += bracket;
}

// Writes a comma before every item but the first; in indented style each item also starts on a new
// line.
void Writer::element(bool& first) {
    if (!first) {
        out_ += ',';
    }
    first = false;
    if (style_ == Style::indented) {
        line_break();
    }
}

void Writer::key(bool& first, std::string_view name) {
    element(first);
    string(name);
    out_ += style_ == Style::indented ? ": " : ":";
}

// Escapes only the quote, the backslash and bytes below 0x20. '/' and bytes from 0x7F up are
// copied as they are, and runs of plain bytes are appended in one go.
void Writer::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out_.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\t':
                out_ += "\\t";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\r':
                out_ += "\\r";
                break;
            default:
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
        }
    }
    out_.append(text.data() + run, text.size() - run);
    out_ += '"';
}

void Writer::unsigned_number(std::uint64_t value) {
    // 24 bytes hold the 20 digits of the largest uint64.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

}  // namespace kelvaran::strict_json
