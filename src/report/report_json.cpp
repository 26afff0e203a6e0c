/*
 * Serialises an ErasureReport to JSON by string building and reads single top-level members back.
 * JsonQuoted escapes text and rewrites bytes that are not well-formed UTF-8. The helpers put each
 * nested object on one line; steps are the exception. ReportJson puts each top-level member on its
 * own line after two spaces, and TopLevelValue finds a member by exactly that newline, indent and
 * quoted name, so a change to the layout in one needs the same change in the other.
 */
#include "report/report_json.h"

#include "platform/utf8.h"

#include <cstdio>

namespace spylerom::report {

namespace {

// An empty text is written as null, so an unknown device, UUID, model or serial reads as absent
// rather than as "".
std::string textOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonQuoted(text);
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

std::string moment(const Moment& m) {
    return "{\"utc\": " + JsonQuoted(m.utc) + ", \"local\": " + JsonQuoted(m.local) +
           ", \"unix_seconds\": " + std::to_string(m.unixSeconds) + "}";
}

std::string textList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? ", " : "") + JsonQuoted(texts[i]);
    return out + "]";
}

std::string drive(const DriveFacts& d) {
    // rotational has three states: below zero gives null, 1 gives true, and any other value gives
    // false.
    const std::string rotational = d.rotational < 0 ? "null" : boolean(d.rotational == 1);
    return "{\"text\": " + JsonQuoted(d.text) + ", \"mount_point\": " + JsonQuoted(d.mountPoint) +
           ", \"device\": " + textOrNull(d.device) + ", \"file_system\": " + textOrNull(d.fileSystem) +
           ", \"uuid\": " + textOrNull(d.uuid) + ", \"model\": " + textOrNull(d.model) +
           ", \"serial\": " + textOrNull(d.serial) + ", \"rotational\": " + rotational + "}";
}

std::string steps(const std::vector<ReportStep>& list) {
    std::string out = "[";
    // Each step takes its own line, indented four spaces, which keeps it from matching
    // TopLevelValue's two-space key; an empty list stays "[]".
    for (std::size_t i = 0; i < list.size(); ++i)
        out += std::string(i ? ",\n    " : "\n    ") + "{\"name\": " + JsonQuoted(list[i].name) +
               ", \"done\": " + boolean(list[i].done) + ", \"why\": " + JsonQuoted(list[i].why) + "}";
    return out + (list.empty() ? "]" : "\n  ]");
}

} // namespace

std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // A byte that is no part of well-formed UTF-8 (a name of another encoding) would make
        // the document invalid JSON: it reads as U+FFFD.
        const std::size_t at = i;
        const char32_t decoded = platform::utf8::next(text, i);
        if (decoded >= 0x80) {
            // next() yields kReplacement both for a bad byte and for a replacement character that
            // is really there. Comparing the bytes it consumed with that character's UTF-8 form
            // tells the two cases apart, so only a bad sequence is rewritten.
            if (decoded == platform::utf8::kReplacement && text.substr(at, i - at) != "\xEF\xBF\xBD")
                platform::utf8::append(out, platform::utf8::kReplacement);
            else
                out += text.substr(at, i - at); // UTF-8 passes as it is
            continue;
        }
        const char c = static_cast<char>(decoded);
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
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string ReportJson(const ErasureReport& r) {
    const auto n = [](auto value) { return std::to_string(value); };
    std::string json = "{\n";
    // Every member ends in a comma, which is why previous_sha256, the last member, is appended by
    // hand at the end.
    const auto member = [&json](std::string_view name, const std::string& value) {
        json += "  \"" + std::string(name) + "\": " + value + ",\n";
    };
    member("schema_version", n(r.schemaVersion));
    member("program", JsonQuoted(r.program));
    member("version", JsonQuoted(r.version));
    member("host", JsonQuoted(r.host));
    member("account", JsonQuoted(r.account));
    member("start", moment(r.start));
    member("end", moment(r.end));
    member("duration_seconds", n(r.end.unixSeconds - r.start.unixSeconds));
    member("drive", drive(r.drive));
    member("pattern", JsonQuoted(r.pattern));
    member("repetitions", n(r.repetitions));
    member("block_size", n(r.blockSize));
    member("passes", n(r.passes));
    member("free_bytes", n(r.freeBytes));
    // A negative freeBytesAfter marks no measurement and is written as null.
    member("free_bytes_after", r.freeBytesAfter < 0 ? "null" : n(r.freeBytesAfter));
    member("bytes_written", n(r.bytesWritten));
    member("covered_bytes", n(CoveredBytes(r)));
    member("coverage_measured", boolean(r.coverage.measured));
    member("encoded_bytes", n(r.coverage.encodedBytes));
    member("verify", "{\"mode\": " + JsonQuoted(r.verify.mode) +
                         ", \"blocks_read\": " + n(r.verify.blocksRead) + ", \"device_blocks_read\": " +
                         n(r.verify.deviceBlocksRead) + ", \"mismatches\": " + n(r.verify.mismatches) + "}");
    member("steps", steps(r.steps));
    member("warnings", textList(r.warnings));
    member("failures", textList(r.failures));
    member("exit_status", n(r.exitStatus));
    member("signal", r.signal == 0 ? "null" : n(r.signal));
    member("outcome", JsonQuoted(OutcomeName(r.outcome)));
    json += "  \"previous_sha256\": " + textOrNull(r.previousSha256) + "\n}\n";
    return json;
}

std::optional<std::string> TopLevelValue(std::string_view json, std::string_view name) {
    // The key starts with a newline and two spaces, so the drive's own mount_point, which sits
    // inside a one-line nested object, is never taken for a top-level member.
    const std::string key = "\n  \"" + std::string(name) + "\": ";
    const auto at = json.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = json.substr(at + key.size());
    // The value runs to the end of its line, less the trailing comma: the line   "repetitions": 3,
    // gives "3".
    rest = rest.substr(0, rest.find('\n'));
    if (!rest.empty() && rest.back() == ',')
        rest.remove_suffix(1);
    // Objects and arrays are not plain values, so drive, verify, steps, warnings and failures give
    // nothing.
    if (rest.empty() || rest.front() == '{' || rest.front() == '[')
        return std::nullopt;
    if (rest.front() != '"')
        return std::string(rest);
    // A string: its escapes undone (the ones JsonQuoted() writes).
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '"')
            return text;
        if (rest[i] == '\\' && i + 1 < rest.size()) {
            const char next = rest[++i];
            text += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        } else {
            text += rest[i];
        }
    }
    // A string whose closing quote is not on its line gives nothing.
    return std::nullopt;
}

} // namespace spylerom::report
