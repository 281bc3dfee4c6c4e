/*
 * Turns text into a Json value through nlohmann's SAX callbacks, and a failure into one line with
 * a position. ParseJson hands the text to a builder: scalars go through Put, containers through
 * Open and Close, and Slot picks where each value lands. A callback that returns false stops the
 * parse, leaving either the depth flag or a problem text with its offset in the builder. ParseJson
 * reads those afterwards, and Where turns the offset into line and column.
 */
#include "engine/core/JsonReader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace engine {
namespace {

// Builds the document with an explicit stack of open containers (the parser itself keeps no
// recursion either), refusing to open one more than `maxDepth` deep.
class BoundedBuilder : public nlohmann::json_sax<Json> {
public:
    explicit BoundedBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return Put(nullptr); }
    bool boolean(bool v) override { return Put(v); }
    bool number_integer(number_integer_t v) override { return Put(v); }
    bool number_unsigned(number_unsigned_t v) override { return Put(v); }
    bool number_float(number_float_t v, const string_t&) override { return Put(v); }
    bool string(string_t& v) override { return Put(std::move(v)); }
    bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    // Returning false ends the parse, so the first problem is the one kept.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        errorAt_ = position;
        problem_ = Problem(ex);
        return false;
    }

    Json TakeRoot() { return std::move(root_); }
    bool tooDeep() const { return tooDeep_; }
    const std::string& problem() const { return problem_; }
    std::size_t errorAt() const { return errorAt_; }

private:
    // nlohmann's message, minus its "[json.exception...] " prefix and "syntax error while parsing
    // value - " filler.
    static std::string Problem(const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        // rfind with position 0 is a starts-with test. "[json.exception.out_of_range.406] number
        // overflow parsing '1e999'" loses its bracketed prefix here and ends up as "number '1e999'
        // is out of range".
        if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        // Drops nlohmann's own line and column, since ParseJson puts the position from Where in
        // front.
        if (auto colon = what.find(": "); what.rfind("parse error", 0) == 0 && colon != std::string::npos)
            what.erase(0, colon + 2);
        if (ex.id == 406) {
            // "number overflow parsing '1e999'"
            auto quote = what.find('\'');
            std::string number = quote == std::string::npos ? std::string() : what.substr(quote);
            return "number " + QuoteForLog(number.empty() ? what : number) + " is out of range";
        }
        return "malformed JSON: " + QuoteForLog(what, 200);
    }

    // Returns the place for the next value: the root, a fresh null at the end of the open array,
    // or the member named by the last key. A duplicate key finds the existing member, so the later
    // value replaces the earlier one.
    Json* Slot() {
        if (stack_.empty()) return &root_;
        Json* top = stack_.back();
        if (top->is_array()) {
            top->push_back(nullptr);
            return &top->back();
        }
        return &(*top)[key_];
    }
    bool Put(Json value) {
        *Slot() = std::move(value);
        return true;
    }
    bool Open(Json value) {
        // Checked before the container is stored: with maxDepth_ 2, "[[[" is refused at the third
        // bracket, when two are already open. A scalar root passes even with a limit of 0.
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        Json* slot = Slot();
        *slot = std::move(value);
        stack_.push_back(slot);
        return true;
    }
    bool Close() {
        stack_.pop_back();
        return true;
    }

    int maxDepth_;
    Json root_;
    // Points into root_'s tree, outermost first. Only the top container gains children, so an
    // array cannot reallocate while a pointer to one of its elements is still on the stack.
    std::vector<Json*> stack_;
    std::string key_;
    bool tooDeep_ = false;
    std::string problem_;
    std::size_t errorAt_ = 0;
};

// 1-based line and column of byte `offset` (nlohmann's positions count bytes read, so the
// failing character is the one before).
std::string Where(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::size_t column = offset > lineStart ? offset - lineStart : 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Byte offset just past the container that opens deeper than `maxDepth`: found by counting
// brackets outside strings, since the parser stops before reporting a position.
std::size_t DepthOffset(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose brackets inside it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i + 1;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

}  // namespace

std::optional<Json> ParseJson(std::string_view text, std::string_view shownName, std::string* error, int maxDepth) {
    BoundedBuilder builder(maxDepth);
    bool ok = false;
    try {
        // The final true makes the parse strict: anything but whitespace after the root value is
        // an error.
        ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception& ex) {
        // The builder reports every parse problem itself; this is the allocator running out.
        if (error) *error = std::string(shownName) + ": cannot be read: " + QuoteForLog(ex.what());
        return std::nullopt;
    }
    if (ok) return builder.TakeRoot();
    if (error) {
        // Must be tested first: a refused Open stops the parser without a parse_error call, so
        // problem() is empty and errorAt() is still 0.
        if (builder.tooDeep()) {
            *error = std::string(shownName) + ": " + Where(text, DepthOffset(text, maxDepth)) +
                     ": arrays and objects nest deeper than " + std::to_string(maxDepth) + " levels";
        } else {
            *error = std::string(shownName) + ": " + Where(text, builder.errorAt()) + ": " + builder.problem();
        }
    }
    return std::nullopt;
}

// maxBytes limits the input bytes kept; escapes and the final "..." can make the result longer.
std::string QuoteForLog(std::string_view text, std::size_t maxBytes) {
    std::string out;
    bool cut = text.size() > maxBytes;
    if (cut) {
        text = text.substr(0, maxBytes);
        // Don't leave half a UTF-8 sequence at the cut.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.remove_suffix(1);
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.remove_suffix(1);
    }
    for (char c : text) {
        // Where char is signed, bytes of UTF-8 sequences would compare below 0x20 and be escaped;
        // as unsigned they pass through unchanged.
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace engine
